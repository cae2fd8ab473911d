// blendModeShader: the source t0 at p in blend mode `blend` against t1, a
// copy of the destination made before the pass. Source texels with alpha
// below 0.001 are discarded and leave the target as it is.

#include "BlendMode.hlsli"

cbuffer constant0 : register(b0)
{
    int blend;    // byte 0
    float alpha;  // byte 4
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 source = loadTexel(texture0, p);
    if (source.a < 0.001)
        discard;
    return blendModeColor(blend, source, loadTexel(frameBuffer, p), alpha);
}
