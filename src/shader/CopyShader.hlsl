// copyShader: each pixel takes the texel of t0 at the same place.

#include "ImagePass.hlsli"

Texture2D<float4> source : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(source, int2(position.xy));
}
