// positionUvVertexShader: the full-target quad with texture coordinates.

struct Output
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD;
};

Output main(float4 position : POSITION, float2 uv : TEXCOORD)
{
    Output output;
    output.position = position;
    output.uv = uv;
    return output;
}
