// グロー's streak: samples along step from the pixel (the forward arm,
// i = 0 … n − 1) and back along stepRatio × step (i = 1 … n − 1), sample i
// weighing S((n − i) / n) with S(t) = t²(3 − 2t), the sum divided by the
// weights used. Positions become texels by truncation toward zero; outside
// the light they read (0, 0, 0, 0).

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float2 offset;   // byte 0, the target's origin in light pixels
    float2 step;     // byte 8, one sample's step in pixels
    float stepRatio; // byte 16, the backward arm's step scale
    int sampleNum;   // byte 20
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 start = floor(position.xy) + 0.5 + offset;
    float4 sum = 0;
    float weights = 0;
    for (int i = 0; i < sampleNum; ++i) {
        float t = saturate((float)(sampleNum - i) / sampleNum);
        float weight = t * t * (3 - 2 * t);
        sum += weight * loadTexel(texture0, int2(start + step * i));
        weights += weight;
        if (i > 0) {
            sum += weight * loadTexel(texture0, int2(start - step * (i * stepRatio)));
            weights += weight;
        }
    }
    return sum / weights;
}
