// copyShader: each pixel takes the texel of t0 at the same place.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, int2(position.xy));
}
