// The partial filter's masked draw: the filtered image placed by offset as
// the colour output, and as the second output (for dual-source blending) the
// luminance of the mask sampled in mask-centred, rotated coordinates.

#include "ImagePass.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> mask : register(t1);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    int2 offset;            // byte 0, filtered image relative to the frame
    float2 offsetMask;      // byte 8, (−W/2 − X, −H/2 − Y)
    float2 inverseMaskSize; // byte 16, (1 / w, 1 / h)
    float angleS;           // byte 24
    float angleC;           // byte 28
};

struct Output {
    float4 color : SV_Target0;
    float4 weight : SV_Target1;
};

Output main(float4 position : SV_Position)
{
    Output output;
    output.color = loadTexel(texture0, int2(position.xy) + offset);
    float2 q = position.xy + offsetMask;
    float u = (angleC * q.x + angleS * q.y) * inverseMaskSize.x + 0.5;
    float v = (-angleS * q.x + angleC * q.y) * inverseMaskSize.y + 0.5;
    float4 sampled = mask.Sample(sampler0, float2(u, v));
    output.weight = float4(0, 0, 0, luma(sampled.rgb));
    return output;
}
