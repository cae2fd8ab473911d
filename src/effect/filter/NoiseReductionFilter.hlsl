// ノイズ除去: each colour channel moves towards the neighbours of the
// (2 range + 1)² square that differ from it by less than 2 limit. A
// neighbour's pull is the difference d up to limit, falling to 0 at
// 2 limit, and at most the smaller alpha of the two pixels, so transparent
// neighbours (and those outside the picture) pull nothing. Pixels with
// alpha below 0.001 are copied.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int range;   // byte 0
    float level; // byte 4, strength ÷ (2 range + 1)²
    float limit; // byte 8
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 c = loadTexel(texture0, p);
    if (c.a < 0.001)
        return c;
    float3 sum = 0;
    // One loop over the square, row by row: nested loops run several times
    // slower on a software rasteriser.
    int side = 2 * range + 1;
    int total = side * side;
    int2 d = int2(-range, -range);
    for (int i = 0; i < total; ++i) {
        float4 n = loadTexel(texture0, p + d);
        float3 diff = n.rgb - c.rgb;
        float3 size = abs(diff);
        float3 g = max(size - max(2.0 * (size - limit), 0.0), 0.0);
        g = min(g, min(c.a, n.a));
        sum += sign(diff) * g;
        d = d.x == range ? int2(-range, d.y + 1) : int2(d.x + 1, d.y);
    }
    return float4(c.rgb + level * sum, c.a);
}
