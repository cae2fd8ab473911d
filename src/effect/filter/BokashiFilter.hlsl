// The box passes of the shared blur, one direction per entry point. Each
// averages 2k + 1 whole texels (k = range) along its direction, the four
// premultiplied channels alike. The edge mode decides what lies beyond the
// source: 0 and 1 read transparent texels there, 2 repeats the edge texel.
// In mode 0 the target is 2k longer than the source, so the box of target
// position p covers source positions p − 2k … p.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int width;    // byte 0, the target's width
    int height;   // byte 4, the target's height
    int range;    // byte 8, the pass radius k
    float divive; // byte 12, 1 / (2k + 1)
};

Texture2D<float4> texture0 : register(t0);

float4 boxGrow(int2 p, int2 step)
{
    float4 sum = 0;
    for (int i = -2 * range; i <= 0; ++i)
        sum += loadTexel(texture0, p + step * i);
    return sum * divive;
}

float4 boxTransparent(int2 p, int2 step)
{
    float4 sum = 0;
    for (int i = -range; i <= range; ++i)
        sum += loadTexel(texture0, p + step * i);
    return sum * divive;
}

float4 boxRepeat(int2 p, int2 step)
{
    int2 last = int2(width, height) - 1;
    float4 sum = 0;
    for (int i = -range; i <= range; ++i)
        sum += loadTexel(texture0, clamp(p + step * i, int2(0, 0), last));
    return sum * divive;
}

float4 horizontalGrow(float4 position : SV_Position) : SV_Target
{
    return boxGrow(int2(position.xy), int2(1, 0));
}

float4 verticalGrow(float4 position : SV_Position) : SV_Target
{
    return boxGrow(int2(position.xy), int2(0, 1));
}

float4 horizontalTransparent(float4 position : SV_Position) : SV_Target
{
    return boxTransparent(int2(position.xy), int2(1, 0));
}

float4 verticalTransparent(float4 position : SV_Position) : SV_Target
{
    return boxTransparent(int2(position.xy), int2(0, 1));
}

float4 horizontalRepeat(float4 position : SV_Position) : SV_Target
{
    return boxRepeat(int2(position.xy), int2(1, 0));
}

float4 verticalRepeat(float4 position : SV_Position) : SV_Target
{
    return boxRepeat(int2(position.xy), int2(0, 1));
}
