// logShader: undoes expShader after the blur: each colour channel becomes
// (ln(channel) − 1) × baseInverse; alpha is kept. Channels at or below 0
// (never made by expShader) are taken as the smallest normal float, so no
// NaN or infinity comes out.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float baseInverse;
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    return float4((log(max(color.rgb, 1.17549435e-38)) - 1) * baseInverse, color.a);
}
