// The directional blur: a symmetric kernel along step, sample i of each arm
// weighing 1 − i² / n² (n = sampleNum); the backward arm's steps are scaled
// by stepRatio. Sample positions become texels by truncation toward zero;
// outside the source they read (0, 0, 0, 0).

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float2 offset;   // byte 0, the target's origin in source pixels
    float2 step;     // byte 8, one sample's step in pixels
    float stepRatio; // byte 16
    int sampleNum;   // byte 20
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 start = floor(position.xy) + 0.5 + offset;
    float last = (float)(sampleNum * sampleNum);
    float4 sum = 0;
    float weights = 0;
    for (int i = 0; i < sampleNum; ++i) {
        float weight = 1 - (float)(i * i) / last;
        sum += weight * loadTexel(texture0, int2(start + step * i));
        weights += weight;
        if (i > 0) {
            sum += weight * loadTexel(texture0, int2(start - step * (i * stepRatio)));
            weights += weight;
        }
    }
    return sum / weights;
}
