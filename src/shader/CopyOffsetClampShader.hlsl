// copyOffsetClampShader: each pixel takes the texel of t0 at p + offset,
// moved onto the nearest edge texel where that lies outside t0.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int2 offset;
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 last = textureExtent(texture0) - 1;
    return texture0.Load(int3(clamp(int2(position.xy) + offset, int2(0, 0), last), 0));
}
