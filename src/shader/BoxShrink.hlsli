// The mean of step texels of t0 along one axis, starting at
// p·step + offset on that axis (the other coordinate is p's), each position
// clamped to the texture (the edge texel stands in beyond it). A step below 1
// counts as 1, so the mean never divides by zero. axis is (1, 0) for rows and
// (0, 1) for columns.

#include "ImagePass.hlsli"

float4 boxShrink(Texture2D<float4> source, int2 p, int2 axis, int step, int offset)
{
    int along = dot(p, axis);
    int2 across = p * (int2(1, 1) - axis);
    int last = dot(textureExtent(source), axis) - 1;
    int count = max(step, 1);
    int first = along * count + offset;
    float4 sum = 0;
    for (int i = 0; i < count; ++i)
        sum += loadTexel(source, across + axis * clamp(first + i, 0, last));
    return sum / count;
}
