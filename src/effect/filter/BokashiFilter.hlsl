// Blur: a box average over radius texels on each side, along one axis per
// pass. Texels outside the texture count as transparent, so the image fades
// at its edges. Colours are premultiplied, so averaging them is exact.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int radius;   // byte 0, texels on each side
    int3 unused;  // byte 4
};

Texture2D<float4> texture0 : register(t0);

float4 average(int2 p, int2 step)
{
    float4 sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += loadTexel(texture0, p + step * i);
    return sum / (2 * radius + 1);
}

float4 horizontal(float4 position : SV_Position) : SV_Target
{
    return average(int2(position.xy), int2(1, 0));
}

float4 vertical(float4 position : SV_Position) : SV_Target
{
    return average(int2(position.xy), int2(0, 1));
}
