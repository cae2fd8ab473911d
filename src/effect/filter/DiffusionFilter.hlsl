// 拡散光: the blurred light (t0) laid over the picture. Per channel the
// brighter of the blurred light and the picture weighted by the light's
// alpha, all four channels times level. The picture (t1) is read at the
// pixel's centre plus offset, truncated toward zero; outside it reads
// (0, 0, 0, 0). Where the blurred light is transparent the pixel writes
// (0, 0, 0, 0), which leaves the canvas unchanged under blend entry 0.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int2 offset; // byte 0, the target's origin in picture pixels
    float level; // byte 8
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 blurred = loadTexel(texture0, p);
    float4 picture = loadTexel(frameBuffer, int2(floor(position.xy) + 0.5 + (float2)offset));
    return level * float4(max(blurred.rgb, picture.rgb * blurred.a), blurred.a);
}
