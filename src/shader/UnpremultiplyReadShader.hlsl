// unpremultiplyReadShader: premultiplied colour of t0 to straight colour for
// an 8-bit read-back, each channel clamped to 0 … 1. Over an alpha of 0 a
// positive channel reads as 1 and any other as 0, as a division by zero
// would give after the clamp, without an infinity or NaN in the pass.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    float3 straight;
    if (color.a == 0)
        straight = float3(color.r > 0 ? 1 : 0, color.g > 0 ? 1 : 0, color.b > 0 ? 1 : 0);
    else
        straight = color.rgb / color.a;
    return saturate(float4(straight, color.a));
}
