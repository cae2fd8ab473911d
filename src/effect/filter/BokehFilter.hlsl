// レンズブラー: every kernel cell (i, j) of the mask (t1, its alpha the
// cell's weight; i the column, j the row from the top) weighs one picture
// texel (t0); the sum is divided by the sum of the weights. A kernel whose
// weights sum to 0 (a figure that draws nothing) writes (0, 0, 0, 0).
// The direct kernels read whole texels at (px + i, py − 1 − j), truncated
// toward zero, and skip cells of weight 0; the reduced kernel samples the
// reduced picture bilinearly through sampler slot 0.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float2 offset; // byte 0
    float2 step;   // byte 8, the reduced kernel's cell step (normalised)
    float2 ratio;  // byte 16, 1 / the unreduced picture's size
    int sampleNum; // byte 24, the kernel's cells across
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> mask : register(t1);
SamplerState sampler0 : register(s0);

float4 weighted(float4 sum, float weights)
{
    return weights > 0 ? sum / weights : float4(0, 0, 0, 0);
}

float4 direct(float4 position, bool clampToEdge)
{
    float2 start = floor(position.xy) + 0.5 + offset;
    int2 last = textureExtent(texture0) - 1;
    float4 sum = 0;
    float weights = 0;
    for (int j = 0; j < sampleNum; ++j) {
        for (int i = 0; i < sampleNum; ++i) {
            float weight = mask.Load(int3(i, j, 0)).a;
            if (weight <= 0)
                continue;
            int2 p = int2(start + float2(i, -1 - j));
            if (clampToEdge)
                p = clamp(p, int2(0, 0), last);
            sum += weight * loadTexel(texture0, p);
            weights += weight;
        }
    }
    return weighted(sum, weights);
}

// Shader 0: the growing image, (0, 0, 0, 0) beyond the picture.
float4 directGrow(float4 position : SV_Position) : SV_Target
{
    return direct(position, false);
}

// Shader 1: the fixed size, the edge texel standing in beyond the picture.
float4 directFixed(float4 position : SV_Position) : SV_Target
{
    return direct(position, true);
}

// Shader 2: the reduced picture.
float4 reduced(float4 position : SV_Position) : SV_Target
{
    float2 uv = (floor(position.xy) + 0.5) * ratio + offset;
    float4 sum = 0;
    float weights = 0;
    for (int j = 0; j < sampleNum; ++j) {
        for (int i = 0; i < sampleNum; ++i) {
            float weight = mask.Load(int3(i, j, 0)).a;
            if (weight <= 0)
                continue;
            sum += weight * texture0.SampleLevel(sampler0, uv + float2(i * step.x, -(j + 1) * step.y), 0);
            weights += weight;
        }
    }
    return weighted(sum, weights);
}
