// boxShrinkHorizontalShader: pixel (x, y) is the mean of the texels of t0 in
// row y at columns x·step + offset .. x·step + offset + step − 1, each column
// clamped to the texture (the edge texel stands in beyond it). A step below
// 1 counts as 1, so the mean never divides by zero.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int step;    // byte 0
    int offset;  // byte 4
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    int last = textureExtent(texture0).x - 1;
    int count = max(step, 1);
    int first = p.x * count + offset;
    float4 sum = 0;
    for (int i = 0; i < count; ++i)
        sum += loadTexel(texture0, int2(clamp(first + i, 0, last), p.y));
    return sum / count;
}
