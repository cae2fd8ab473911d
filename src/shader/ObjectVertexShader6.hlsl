// Object vertex shader 6: the lighting pass over 40-byte records. Position
// (already in clip space) and NORMAL (the view direction) pass through; the
// texture coordinate and colour are in the signature only so that the
// records keep their 40-byte layout.

struct Output
{
    float4 position : SV_Position;
    float3 normal : NORMAL;
};

Output main(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD, float color : COLOR)
{
    Output output;
    output.position = position;
    output.normal = normal;
    return output;
}
