// マスク: a coverage drawn onto the picture (blend entry 8 keeps what is
// covered, entry 9 what is not). The pixel's point relative to the mask's
// centre is turned back by the mask's angle, scaled into the mask's texture
// coordinates and sampled through sampler 0 (linear, transparent beyond the
// mask); the sample's luminance is the coverage.

cbuffer constant0 : register(b0)
{
    float2 offset;          // byte 0
    float2 inverseMaskSize; // byte 8
    float angleS;           // byte 16
    float angleC;           // byte 20
};

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float2 q = float2(angleC * p.x + angleS * p.y, -angleS * p.x + angleC * p.y);
    float4 texel = texture0.SampleLevel(sampler0, q * inverseMaskSize + 0.5, 0);
    return float4(0, 0, 0, dot(texel.rgb, float3(0.299, 0.587, 0.114)));
}
