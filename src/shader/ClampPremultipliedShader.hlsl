// clampPremultipliedShader: each channel of t0 clamped to 0 .. alpha, so the
// colour is a valid premultiplied colour after an 8-bit write. Alpha itself
// is kept within 0 .. 1, which the 8-bit write does anyway.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    float alpha = saturate(color.a);
    return float4(clamp(color.rgb, 0, alpha), alpha);
}
