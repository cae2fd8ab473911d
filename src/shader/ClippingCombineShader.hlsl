// clippingCombineShader: the end of a clipping scope. t0 is the snapshot of
// the frame taken before the clipping object, t1 the clipping mask (0, 0, 0,
// a). The frame itself is never read: the pass is drawn with the dual-source
// blend S(1 − S1a) + D·S1a (blend state 5), so inside the mask the frame
// keeps what was drawn since the snapshot, outside it returns to the
// snapshot, and in between the two mix linearly by the mask's alpha.

#include "ImagePass.hlsli"

Texture2D<float4> snapshot : register(t0);
Texture2D<float4> mask : register(t1);

struct Output
{
    float4 color : SV_Target0;
    float4 coverage : SV_Target1;
};

Output main(float4 position : SV_Position)
{
    int2 p = int2(position.xy);
    Output output;
    output.color = loadTexel(snapshot, p);
    // A mask texel outside the texture reads 0: the frame returns to the
    // snapshot there.
    output.coverage = float4(0, 0, 0, saturate(loadTexel(mask, p).a));
    return output;
}
