// opaqueShader: the colour of t0 with alpha set to 1.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(loadTexel(texture0, int2(position.xy)).rgb, 1);
}
