// copyOffsetShader: each pixel takes the texel of t0 at p + offset;
// transparent where that lies outside t0.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int2 offset;
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, int2(position.xy) + offset);
}
