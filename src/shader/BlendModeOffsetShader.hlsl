// blendModeOffsetShader: as blendModeShader with the source read at
// p + offset (transparent, so discarded, outside t0); the destination copy
// t1 is read at p.

#include "BlendMode.hlsli"

cbuffer constant0 : register(b0)
{
    int blend;    // byte 0
    float alpha;  // byte 4
    int2 offset;  // byte 8
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 source = loadTexel(texture0, p + offset);
    if (source.a < 0.001)
        discard;
    return blendModeColor(blend, source, loadTexel(frameBuffer, p), alpha);
}
