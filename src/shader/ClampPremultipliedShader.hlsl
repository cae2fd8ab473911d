// clampPremultipliedShader: each channel of t0 clamped to 0 .. alpha, so the
// colour is a valid premultiplied colour after an 8-bit write.

#include "ImagePass.hlsli"

Texture2D<float4> source : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(source, int2(position.xy));
    float alpha = saturate(color.a);
    return float4(clamp(color.rgb, 0, alpha), alpha);
}
