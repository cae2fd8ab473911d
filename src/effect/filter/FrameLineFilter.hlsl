// 枠線: per target pixel, m is its distance inside the frame's outer
// rectangle (half size dist about center), rounded at the corners by
// radius. Outside (m < 0) it is transparent; within len of the edge the
// line's colour (or the pattern's texel, laid from the top-left corner and
// repeated) with a one-pixel soft outer edge; further in the picture at
// pixel + offset, with a one-pixel soft seam against the line.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float4 color;  // byte 0
    float2 center; // byte 16
    float2 offset; // byte 24
    float2 dist;   // byte 32
    float radius;  // byte 40
    float len;     // byte 44
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> pattern : register(t1);

float4 frame(float2 position, float4 lineColour)
{
    float2 e = dist - abs(position - center);
    float m = min(e.x, e.y);
    if (all(e - radius < 0))
        m = min(m, radius - length(e - radius));
    if (m < 0)
        return 0;
    if (m < len)
        return lineColour * min(m, 1);
    float inner = min(m - len, 1);
    return loadTexel(texture0, int2(floor(position + offset))) * inner + lineColour * min(len, 1) * (1 - inner);
}

float4 plain(float4 position : SV_Position) : SV_Target
{
    return frame(position.xy, color);
}

float4 patterned(float4 position : SV_Position) : SV_Target
{
    float4 lineColour = pattern.Load(int3(int2(position.xy) % textureExtent(pattern), 0));
    return frame(position.xy, lineColour);
}
