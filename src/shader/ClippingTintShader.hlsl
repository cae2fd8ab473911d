// clippingTintShader: shows a clipping mask in edit previews. t0 is the mask
// (0, 0, 0, a); the colour at b0 is premultiplied by its alpha. The output is
// the colour scaled by the mask's coverage, still premultiplied, drawn over
// the frame with the premultiplied over blend (blend state 0).

#include "ImagePass.hlsli"

Texture2D<float4> mask : register(t0);

cbuffer Constant : register(b0)
{
    float4 color;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    return color * saturate(loadTexel(mask, int2(position.xy)).a);
}
