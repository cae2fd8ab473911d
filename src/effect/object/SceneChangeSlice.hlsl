// The scene change's slice pass. It runs over the whole frame and reads
// texels of the source (t0) exactly; a pixel whose source lies outside t0 is
// discarded, so the frame drawn so far shows through there.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer sliceConstant : register(b0)
{
    int sliceOffsetX; // byte 0
    int sliceOffsetY; // byte 4
    int divide;       // byte 8
};

bool inside(int2 p, int2 size)
{
    return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y;
}

// Horizontal slices: even bands move right and odd ones left by offsetX;
// vertical slices: even columns move down and odd ones up by offsetY. A
// negative sx is discarded anyway, so truncation never matters.
float4 main(float4 position : SV_Position) : SV_Target
{
    int2 size = textureExtent(texture0);
    int2 p = int2(position.xy);
    int j = (p.y * divide) / size.y;
    int sx = p.x + sliceOffsetX * ((j & 1) == 0 ? -1 : 1);
    int i = (int)floor((float)sx * (float)divide / (float)size.x);
    int sy = p.y + sliceOffsetY * ((i & 1) == 0 ? -1 : 1);
    int2 source = int2(sx, sy);
    if (!inside(source, size))
        discard;
    return texture0.Load(int3(source, 0));
}
