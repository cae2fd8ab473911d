// premultiplyShader: straight colour of t0 to premultiplied colour.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    return float4(color.rgb * color.a, color.a);
}
