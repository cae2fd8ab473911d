// boxShrinkVerticalShader: pixel (x, y) is the mean of the texels of t0 in
// column x at rows y·step + offset .. y·step + offset + step − 1, each position clamped to the texture.

#include "BoxShrink.hlsli"

cbuffer constant0 : register(b0)
{
    int step;    // byte 0
    int offset;  // byte 4
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return boxShrink(texture0, int2(position.xy), int2(0, 1), step, offset);
}
