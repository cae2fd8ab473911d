// copyPixelFromShader: one dispatch of (1, 1, 1) copies the pixel at `srcPos`
// of u1 to `dstPos` of u0 with the mode `blend`. A source outside its image
// reads (0, 0, 0, 0); a destination outside changes nothing.

#include "PixelBlend.hlsli"

cbuffer constant0 : register(b0)
{
    int2 dstPos;  // byte 0
    int2 srcPos;  // byte 8
    int blend;    // byte 16
};

RWTexture2D<float4> dst : register(u0);
RWTexture2D<float4> src : register(u1);

[numthreads(1, 1, 1)]
void main()
{
    if (!insideImage(dst, dstPos))
        return;
    float4 color = loadPixel(src, srcPos);
    dst[dstPos] = blendPixel(color, dst[dstPos], blend);
}
