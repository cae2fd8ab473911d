// unpremultiplyShader: premultiplied colour of t0 to straight colour. A
// transparent texel gives (0, 0, 0, 0), never a division by zero.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    if (color.a <= 0)
        return 0;
    return float4(color.rgb / color.a, color.a);
}
