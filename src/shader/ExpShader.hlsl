// expShader: emphasises light before a blur: each colour channel, clamped to
// 0 .. 1, becomes e^(channel × base + 1); alpha is kept.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float base;
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    return float4(exp(saturate(color.rgb) * base + 1), color.a);
}
