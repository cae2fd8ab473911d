// unpremultiplyShader: premultiplied colour of t0 to straight colour. A
// transparent texel gives 0, never a division by zero.

#include "ImagePass.hlsli"

Texture2D<float4> source : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(source, int2(position.xy));
    return color.a > 0 ? float4(color.rgb / color.a, color.a) : 0;
}
