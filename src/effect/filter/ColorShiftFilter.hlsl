// 色ずれ: the red, green and blue channels sampled bilinearly (sampler slot
// 0) at three shifted places; their mean alpha makes the shifted colour's
// alpha, and mode 0 multiplies the colour by it once more. The result is
// mixed with the unshifted texel (the pixel's own position, truncated) by
// alpha.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float2 inverseSize; // byte 0, 1 / the picture's size
    float2 offset;      // byte 8, the target's origin in picture pixels
    float2 offsetR;     // byte 16, normalised shifts
    float2 offsetG;     // byte 24
    float2 offsetB;     // byte 32
    float alpha;        // byte 40, the mix
    int mode;           // byte 44: 0 the "A" types, 1 the "B" types
};

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = floor(position.xy) + 0.5 + offset;
    float2 u = p * inverseSize;
    float4 red = texture0.SampleLevel(sampler0, u + offsetR, 0);
    float4 green = texture0.SampleLevel(sampler0, u + offsetG, 0);
    float4 blue = texture0.SampleLevel(sampler0, u + offsetB, 0);
    float a = (red.a + green.a + blue.a) / 3;
    float4 shifted = float4(red.r, green.g, blue.b, a);
    if (mode == 0)
        shifted.rgb *= a;
    float4 original = loadTexel(texture0, int2(p));
    return original + (shifted - original) * alpha;
}
