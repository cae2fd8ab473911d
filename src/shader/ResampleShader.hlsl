// resampleShader: a scaled copy of t0 with area averaging. inverseRatio is
// the number of source texels per target pixel on each axis; the target
// pixel p covers the source around p × inverseRatio (in texels).
//
// A footprint below 1.05 texels on both axes takes one filtered sample.
// Larger ones average n × m samples on a regular grid over the footprint,
// n = clamp(trunc(g × 0.5 + 1.5), 1, 16) for the footprint g of each axis,
// the first half a step inside the corner, each taken with the step as its
// gradient.

cbuffer constant0 : register(b0)
{
    float2 inverseRatio;
};

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position) : SV_Target
{
    uint width;
    uint height;
    texture0.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 footprint = abs(inverseRatio);
    float2 center = position.xy * inverseRatio / size;
    if (footprint.x < 1.05 && footprint.y < 1.05)
        return texture0.Sample(sampler0, center);

    int2 count = clamp(int2(footprint * 0.5 + 1.5), 1, 16);
    float2 extent = footprint / size;
    float2 stride = extent / float2(count);
    float2 first = center - extent * 0.5 + stride * 0.5;
    // One loop over all samples, row by row: nested loops run several times
    // slower on a software rasteriser.
    float4 sum = 0;
    int total = count.x * count.y;
    int2 cell = int2(0, 0);
    for (int i = 0; i < total; ++i) {
        sum += texture0.SampleGrad(sampler0, first + stride * float2(cell), float2(stride.x, 0), float2(0, stride.y));
        bool rowDone = cell.x + 1 == count.x;
        cell = rowDone ? int2(0, cell.y + 1) : int2(cell.x + 1, cell.y);
    }
    return sum / total;
}
