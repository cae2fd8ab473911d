// The light bloom's box blurs: each pixel becomes the sum of the 2·range + 1
// texels of its row (horizontal) or its column (vertical) centred on it,
// times divive. Texels are read exactly; those outside the image count as
// transparent black.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int range;    // byte 0
    float divive; // byte 4
};

// Only the texels inside the image add anything: the loop runs over those
// alone, so no bounds test is needed inside it.
float4 boxSum(int2 p, int2 step, int extent, int along)
{
    int first = max(along - range, 0);
    int last = min(along + range, extent - 1);
    float4 sum = 0;
    int2 q = p + step * (first - along);
    for (int i = first; i <= last; ++i) {
        sum += texture0.Load(int3(q, 0));
        q += step;
    }
    return sum * divive;
}

float4 horizontal(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    int2 size = textureExtent(texture0);
    if (p.y < 0 || p.y >= size.y)
        return 0;
    return boxSum(p, int2(1, 0), size.x, p.x);
}

float4 vertical(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    int2 size = textureExtent(texture0);
    if (p.x < 0 || p.x >= size.x)
        return 0;
    return boxSum(p, int2(0, 1), size.y, p.y);
}

// The same blurs for large radii as compute passes: one thread walks a whole
// row (horizontal) or column (vertical) of the target with a running sum, so
// the work per texel does not grow with the radius. The sum is kept in two
// parts, the texels' multiples of 2^-12 and the rest: every texel of the
// light image lies in 0 … 1 and is a half float, so while a window holds at
// most 4096 texels each part stays an exact float and the running sum equals
// the plain sum (exactly 0 where the window holds only 0).

RWTexture2D<float4> target : register(u0);

struct SplitSum {
    float4 coarse;
    float4 fine;
};

void addTexel(inout SplitSum sum, float4 texel, float weight)
{
    float4 coarse = floor(texel * 4096.0) / 4096.0;
    sum.coarse += weight * coarse;
    sum.fine += weight * (texel - coarse);
}

void walk(int2 start, int2 step, int length)
{
    SplitSum sum;
    sum.coarse = 0;
    sum.fine = 0;
    for (int q = 0; q < min(range, length); ++q)
        addTexel(sum, texture0.Load(int3(start + step * q, 0)), 1);
    for (int p = 0; p < length; ++p) {
        int ahead = p + range;
        if (ahead < length)
            addTexel(sum, texture0.Load(int3(start + step * ahead, 0)), 1);
        target[start + step * p] = (sum.coarse + sum.fine) * divive;
        int behind = p - range;
        if (behind >= 0)
            addTexel(sum, texture0.Load(int3(start + step * behind, 0)), -1);
    }
}

[numthreads(1, 64, 1)]
void horizontalCompute(uint3 id : SV_DispatchThreadID)
{
    int2 size = textureExtent(texture0);
    if ((int)id.y >= size.y)
        return;
    walk(int2(0, id.y), int2(1, 0), size.x);
}

[numthreads(64, 1, 1)]
void verticalCompute(uint3 id : SV_DispatchThreadID)
{
    int2 size = textureExtent(texture0);
    if ((int)id.x >= size.x)
        return;
    walk(int2(id.x, 0), int2(0, 1), size.y);
}
