// copyTwoShader: two outputs for dual-source blending into one target: the
// texel of t0 and, as the second source, the texel of t1 (a wipe mask).

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> texture1 : register(t1);

struct Output
{
    float4 color : SV_Target0;
    float4 secondColor : SV_Target1;
};

Output main(float4 position : SV_Position)
{
    int2 p = int2(position.xy);
    Output output;
    output.color = loadTexel(texture0, p);
    output.secondColor = loadTexel(texture1, p);
    return output;
}
