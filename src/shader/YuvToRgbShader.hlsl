// yuvToRgbShader: colour conversion of uploaded YUV images. The texel's three
// channels (in the order the transform's columns take them) with 1 as fourth
// component, plus the offset, are multiplied by the transform's rows: output
// channel k = dot(c, row k). Row 3 is (0, 0, 0, 1), so alpha becomes 1.

#include "ImagePass.hlsli"

cbuffer Constant : register(b0)
{
    row_major float4x4 transform;  // row k at byte 16·k
    float4 offset;                 // byte 64
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = float4(loadTexel(texture0, int2(position.xy)).rgb, 1) + offset;
    return mul(transform, c);
}
