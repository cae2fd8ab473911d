// opaqueShader: the colour of t0 with alpha set to 1.

#include "ImagePass.hlsli"

Texture2D<float4> source : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return float4(loadTexel(source, int2(position.xy)).rgb, 1);
}
