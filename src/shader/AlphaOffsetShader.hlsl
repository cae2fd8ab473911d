// alphaOffsetShader: the texel of t0 at p + offset (transparent outside t0)
// with its opacity scaled by alpha.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float alpha;  // byte 0
    int2 offset;  // byte 4
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, int2(position.xy) + offset) * alpha;
}
