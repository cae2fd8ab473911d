// The radial blur: each output pixel averages sampleNum source texels on
// the way from its own position towards the centre, the last one
// (sampleNum − 1) × sampleStep of the way. Sample positions become texels by
// truncation toward zero; outside the source they read (0, 0, 0, 0).

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int sampleNum;    // byte 0
    float sampleStep; // byte 4, fraction of the way per sample
    float2 center;    // byte 8, the centre in source pixels
    float2 offset;    // byte 16, the target's origin in source pixels
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 start = floor(position.xy) + 0.5 + offset;
    float2 toCenter = center - start;
    float4 sum = 0;
    for (int i = 0; i < sampleNum; ++i)
        sum += loadTexel(texture0, int2(start + toCenter * (i * sampleStep)));
    return sum / sampleNum;
}
