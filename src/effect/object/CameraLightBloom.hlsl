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
    for (int i = first; i <= last; ++i)
    {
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
