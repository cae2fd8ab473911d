// saturateShader: each channel of t0 clamped to 0 .. 1.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return saturate(loadTexel(texture0, int2(position.xy)));
}
