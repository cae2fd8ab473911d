// 縁取り: the border's coverage at a target pixel sums the source alpha
// within range of the matching source position, each texel weighted
// 1 − min(distance · inverseRange, 1); the sum over limit, clamped and
// smoothed, scales the colour (or the pattern's premultiplied texel, the
// pattern laid from the target's top-left corner and repeated). The direct
// shaders read whole texels around pixel + offset; the sampled ones step
// through the picture in normalised coordinates from position · ratio +
// offset by step (linear, transparent beyond the picture).

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float4 color;       // byte 0
    float2 offset;      // byte 16
    float2 step;        // byte 24
    float2 ratio;       // byte 32
    int range;          // byte 40
    float inverseRange; // byte 44
    float limit;        // byte 48
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> pattern : register(t1);
SamplerState sampler0 : register(s0);

float smoothCoverage(float sum)
{
    float t = saturate(sum / limit);
    return t * t * (3 - 2 * t);
}

float weightAt(int i, int j)
{
    return 1 - min(length(float2(i, j)) * inverseRange, 1);
}

float directCoverage(float2 position)
{
    int2 q = int2(floor(position + offset));
    float sum = 0;
    for (int j = -range; j <= range; ++j)
        for (int i = -range; i <= range; ++i)
            if (i * i + j * j <= range * range)
                sum += loadTexel(texture0, q + int2(i, j)).a * weightAt(i, j);
    return smoothCoverage(sum);
}

float sampledCoverage(float2 position)
{
    float2 base = position * ratio + offset;
    float sum = 0;
    for (int j = 0; j <= 2 * range; ++j)
        for (int i = 0; i <= 2 * range; ++i)
            if ((i - range) * (i - range) + (j - range) * (j - range) <= range * range)
                sum += texture0.SampleLevel(sampler0, base + float2(i, j) * step, 0).a * weightAt(i - range, j - range);
    return smoothCoverage(sum);
}

float4 patternAt(float2 position)
{
    return pattern.Load(int3(int2(position) % textureExtent(pattern), 0));
}

float4 direct(float4 position : SV_Position) : SV_Target
{
    return color * directCoverage(position.xy);
}

float4 sampled(float4 position : SV_Position) : SV_Target
{
    return color * sampledCoverage(position.xy);
}

float4 directPattern(float4 position : SV_Position) : SV_Target
{
    return patternAt(position.xy) * directCoverage(position.xy);
}

float4 sampledPattern(float4 position : SV_Position) : SV_Target
{
    return patternAt(position.xy) * sampledCoverage(position.xy);
}
