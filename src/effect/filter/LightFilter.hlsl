// ライト: box sums of 2R + 1 texels (R = range) along one direction, times
// divive (the pass's strength over 2R + 1). The outer light spreads the
// picture's alpha into an image grown by 2R along the pass (entries
// horizontalGrow and verticalGrow: the window ends at the pixel); the inner
// light sums around the pixel (entries innerApply, innerExtract,
// innerExtractBack, innerApplyBack). Texels outside the source read (0, 0, 0, 0), so a
// backlight sum of 1 − alpha counts them as a full 1.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float4 color; // byte 0, the light colour
    int range;    // byte 16
    float divive; // byte 20
};

Texture2D<float4> texture0 : register(t0);

// All four channels of the texels (x − 2R … x, y), into a target 2R wider.
float4 horizontalGrow(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 sum = 0;
    for (int i = -2 * range; i <= 0; ++i)
        sum += loadTexel(texture0, p + int2(i, 0));
    return sum * divive;
}

// The colour times the alphas of (x, y − 2R … y), into a target 2R taller.
float4 verticalGrow(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int i = -2 * range; i <= 0; ++i)
        sum += loadTexel(texture0, p + int2(0, i)).a;
    return color * (sum * divive);
}

// All four channels of (x − R … x + R, y).
float4 innerApply(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 sum = 0;
    for (int i = -range; i <= range; ++i)
        sum += loadTexel(texture0, p + int2(i, 0));
    return sum * divive;
}

// The backlight's horizontal sum: as innerApply, but a column beyond the
// source stands for a whole column outside the picture, whose extract is the
// colour itself (2R + 1 positions of alpha 0, over 2R + 1). Without it the
// backlight would light the top and bottom borders and not the left and
// right ones.
float4 innerApplyBack(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    int width = textureExtent(texture0).x;
    float4 sum = 0;
    for (int i = -range; i <= range; ++i) {
        int x = p.x + i;
        sum += (x < 0 || x >= width) ? color : loadTexel(texture0, int2(x, p.y));
    }
    return sum * divive;
}

// The colour times the alphas of (x, y − R … y + R).
float4 innerExtract(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int i = -range; i <= range; ++i)
        sum += loadTexel(texture0, p + int2(0, i)).a;
    return color * (sum * divive);
}

// The colour times the sum of 1 − alpha over (x, y − R … y + R).
float4 innerExtractBack(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int i = -range; i <= range; ++i)
        sum += 1 - loadTexel(texture0, p + int2(0, i)).a;
    return color * (sum * divive);
}
