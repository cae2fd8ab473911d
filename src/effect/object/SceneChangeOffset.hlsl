// The scene change's offset pass: each pixel takes the source texel at
// p + offset, so the picture moves by −offset; discarded outside the source
// so the frame shows through.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer offsetConstant : register(b0)
{
    int2 offset; // byte 0
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 size = textureExtent(texture0);
    int2 source = int2(position.xy) + offset;
    if (source.x < 0 || source.y < 0 || source.x >= size.x || source.y >= size.y)
        discard;
    return texture0.Load(int3(source, 0));
}
