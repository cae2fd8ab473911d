// 反転's mirror pass: the target pixel (x, y) takes the source texel
// (offset.x + step.x·x, offset.y + step.y·y) unfiltered and unchanged.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int2 offset; // byte 0
    int2 step;   // byte 8
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, offset + step * int2(position.xy));
}
