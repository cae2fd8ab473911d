// putPixelShader: one dispatch of (1, 1, 1) writes `color` at `pos` of u0
// with the mode `blend`; a position outside the image changes nothing.

#include "PixelBlend.hlsli"

cbuffer constant0 : register(b0)
{
    float4 color;  // byte 0
    int2 pos;      // byte 16
    int blend;     // byte 24
};

RWTexture2D<float4> dst : register(u0);

[numthreads(1, 1, 1)]
void main()
{
    if (!insideImage(dst, pos))
        return;
    dst[pos] = blendPixel(color, dst[pos], blend);
}
