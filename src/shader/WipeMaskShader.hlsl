// wipeMaskShader: a wipe mask from a transition image (alpha only). The
// image is sampled at (uv − 0.5) × scale + 0.5; dark parts open first:
// t = saturate((1 − luma − limitMin) ÷ (limitMax − limitMin)), smoothed to
// t²(3 − 2t). With limitMax = limitMin the quotient is taken as the division
// would saturate it (1 above 0, else 0), so no NaN comes out.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float limitMin;  // byte 0
    float limitMax;  // byte 4
    float2 scale;    // byte 8
};

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    float4 color = texture0.Sample(sampler0, (uv - 0.5) * scale + 0.5);
    float level = 1 - luma(color.rgb) - limitMin;
    float range = limitMax - limitMin;
    float t;
    if (range != 0)
        t = saturate(level / range);
    else
        t = level > 0 ? 1.0 : 0.0;
    return float4(0, 0, 0, t * t * (3 - 2 * t));
}
