// ラスター: each target row (column) shows the source shifted across by the
// wave, L pixels back so that a flat wave centres the picture; where the
// rows above and below shift apart, the texels between their shifts are
// averaged. Texels are read whole, transparent outside the source. The
// random passes weigh nine sines with amplitudes from the noise image.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int type;             // byte 0, not read
    float length;         // byte 4, the amplitude in pixels
    float cycle;          // byte 8, the phase in rows
    float PI2divideRange; // byte 12, 2π ÷ the period
    float divideRange;    // byte 16, 1 ÷ the period
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float> random : register(t1);

float sineWave(float r)
{
    return sin((r + cycle) * PI2divideRange);
}

// The noise texel's value, or 0 for a negative index (which would read
// outside the image). The index is taken modulo 256 with the sign of the
// dividend, which for the indices left is the low eight bits.
float amplitudeAt(int column, int row)
{
    if (column < 0 || row < 0)
        return 0;
    return random.Load(int3(column & 255, row & 255, 0));
}

// The number of the period that n × p lies in, plus e.
int periodIndex(float np, int e)
{
    return (int)(np * divideRange) + e;
}

float randomWave(float r)
{
    float p1 = r + cycle;
    float p2 = r + 0.5 * cycle;
    float p3 = r + 0.25 * cycle;
    float sum = 0;
    int i;
    i = periodIndex(p1, 1);
    sum += 16.0 / 49.0 * amplitudeAt(i, 1) * sin(p1 * PI2divideRange);
    i = periodIndex(2.0 * p1, 2);
    sum += 8.0 / 49.0 * amplitudeAt(i, 2) * sin(2.0 * p1 * PI2divideRange);
    i = periodIndex(4.0 * p1, 3);
    sum += 4.0 / 49.0 * amplitudeAt(i, 3) * sin(4.0 * p1 * PI2divideRange);
    i = periodIndex(p2, 7);
    sum += 8.0 / 49.0 * amplitudeAt(7, i) * sin(p2 * PI2divideRange);
    i = periodIndex(2.0 * p2, 8);
    sum += 4.0 / 49.0 * amplitudeAt(8, i) * sin(2.0 * p2 * PI2divideRange);
    i = periodIndex(4.0 * p2, 9);
    sum += 2.0 / 49.0 * amplitudeAt(9, i) * sin(4.0 * p2 * PI2divideRange);
    i = periodIndex(p3, 13);
    sum += 4.0 / 49.0 * amplitudeAt(i, i) * sin(p3 * PI2divideRange);
    i = periodIndex(2.0 * p3, 14);
    sum += 2.0 / 49.0 * amplitudeAt(i, i) * sin(2.0 * p3 * PI2divideRange);
    i = periodIndex(4.0 * p3, 15);
    sum += 1.0 / 49.0 * amplitudeAt(i, i) * sin(4.0 * p3 * PI2divideRange);
    return sum;
}

// The mean of the source texels from along − L + k0 to along − L + k1 on
// the line across (axis (1, 0) for rows, (0, 1) for columns).
float4 shifted(int2 p, int2 axis, float before, float after)
{
    int amplitude = (int)length;
    int k0 = (int)(min(before, after) * length + 0.5);
    int k1 = (int)(max(before, after) * length + 0.5);
    float4 sum = 0;
    for (int k = k0; k <= k1; ++k)
        sum += loadTexel(texture0, p + axis * (k - amplitude));
    return sum / (float)(k1 - k0 + 1);
}

float4 row(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    return shifted(p, int2(1, 0), sineWave(p.y - 1), sineWave(p.y + 1));
}

float4 column(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    return shifted(p, int2(0, 1), sineWave(p.x - 1), sineWave(p.x + 1));
}

float4 randomRow(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    return shifted(p, int2(1, 0), randomWave(p.y - 1), randomWave(p.y + 1));
}

float4 randomColumn(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    return shifted(p, int2(0, 1), randomWave(p.x - 1), randomWave(p.x + 1));
}
