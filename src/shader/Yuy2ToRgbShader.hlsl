// yuy2ToRgbShader: colour conversion of a packed YUY2 upload in one pass.
// t0 holds one texel per pair of pixels (Y0, U, Y1, V); pixel p takes its
// pair's texel, Y0 or Y1 by the parity of its column and the pair's U and V,
// and converts (U, Y, V) as yuvToRgbShader converts an expanded texel: with
// 1 as fourth component, plus the offset, multiplied by the transform's
// rows, so alpha becomes 1.

#include "ImagePass.hlsli"

cbuffer Constant : register(b0)
{
    row_major float4x4 transform;  // row k at byte 16·k
    float4 offset;                 // byte 64
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 pair = loadTexel(texture0, int2(p.x >> 1, p.y));
    float y = (p.x & 1) == 0 ? pair.r : pair.b;
    float4 c = float4(pair.g, y, pair.a, 1) + offset;
    return mul(transform, c);
}
