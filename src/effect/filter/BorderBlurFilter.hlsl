// The passes of 境界ぼかし. The shared 16-byte buffer holds the horizontal
// and vertical ranges and 1 / (2 × range + 1) for each. Texels are read by
// whole position; outside the picture they read (0, 0, 0, 0).

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int2 range;    // byte 0, horizontal and vertical range in pixels
    float2 divive; // byte 8, 1 / (2 × range + 1) of each
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> mask : register(t1);

// How far a pixel centre at distance from the nearer edge is faded over a
// ramp of ramp pixels: 0 at the edge, smoothly rising to 1. A ramp of 0
// leaves the axis unfaded (the quotient is infinite, clamped to 1).
float edgeFade(float distance, int ramp)
{
    float t = ramp > 0 ? saturate(distance / ramp) : 1.0;
    return 1 - t * t * (3 - 2 * t);
}

// Shader 0: fades the picture to transparent over range pixels at its edges;
// the two axes combine like a distance, which rounds the corners.
float4 edge(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    int2 size = textureExtent(texture0);
    float sx = edgeFade(min(p.x + 0.5, size.x - p.x - 0.5), range.x);
    float sy = edgeFade(min(p.y + 0.5, size.y - p.y - 0.5), range.y);
    float factor = max(0, 1 - sqrt(sx * sx + sy * sy));
    return loadTexel(texture0, p) * factor;
}

// Shader 1: keeps the picture where the averaged alpha (mask) is high enough
// for its own alpha: g = clamp(2 × mask × alpha − 1, 0, 1).
float4 combine(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 color = loadTexel(texture0, p);
    float m = loadTexel(mask, p).a;
    return color * saturate(2 * m * color.a - 1);
}

// Shader 2: the box average of the alpha along the row.
float4 maskHorizontal(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int i = -range.x; i <= range.x; ++i)
        sum += loadTexel(texture0, p + int2(i, 0)).a;
    return float4(0, 0, 0, sum * divive.x);
}

// Shader 3: the box average of the alpha along the column.
float4 maskVertical(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int i = -range.y; i <= range.y; ++i)
        sum += loadTexel(texture0, p + int2(0, i)).a;
    return float4(0, 0, 0, sum * divive.y);
}
