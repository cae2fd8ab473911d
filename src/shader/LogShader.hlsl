// logShader: undoes expShader after the blur: each colour channel becomes
// (ln(channel) − 1) × baseInverse; alpha is kept.
// The result is a premultiplied colour, so no channel may fall below 0: a
// blurred texel that took in the transparent black outside the picture holds
// less than e^1 and would otherwise come out negative and darken whatever it
// is drawn over. Channels at or below 0 (never made by expShader) are taken
// as the smallest normal float, so no NaN or infinity comes out, and then
// clamp to 0 like the rest. A texel without alpha stays transparent black:
// rounding of e^1 in the half-float texture must not leave a faint light.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float baseInverse;
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    if (color.a <= 0)
        return float4(0, 0, 0, color.a);
    float3 restored = (log(max(color.rgb, 1.17549435e-38)) - 1) * baseInverse;
    return float4(max(restored, 0), color.a);
}
