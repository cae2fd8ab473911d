// The scene change's random-line pass: line k (a row band or a column band)
// shows the frame from the moment the progress passes its own value r, read
// from the permutation texture at (k mod 256, k / 256); until then the
// source texel covers it. k is never negative.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> random : register(t1);

cbuffer randomLineConstant : register(b0)
{
    float ratio; // byte 0
    int divideX; // byte 4
    int divideY; // byte 8
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 size = textureExtent(texture0);
    int2 p = int2(position.xy);
    int k = (p.x * divideX) / size.x + (p.y * divideY) / size.y;
    float r = loadTexel(random, int2(k % 256, k / 256)).r;
    if (r < ratio)
        discard;
    return loadTexel(texture0, p);
}
