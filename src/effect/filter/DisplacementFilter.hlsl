// ディスプレイスメントマップ: q is the target pixel's position relative to
// the map's centre; the map, turned and stretched over the picture, is
// sampled at the pixel's four corners (one on-screen pixel apart), each
// value its colour minus half its alpha (0 for mid-grey or transparent).
// The values give the source box [a, b] relative to the pixel; a box below
// 1.05 pixels takes one filtered sample at its centre, a larger one the
// mean of up to 16 × 16 samples over it.

cbuffer constant0 : register(b0)
{
    float2 offset;          // byte 0
    float2 len;             // byte 8
    float2 inverseMaskSize; // byte 16
    float angleS;           // byte 24
    float angleC;           // byte 28
    int type;               // byte 32
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> mask : register(t1);
SamplerState sampler0 : register(s0);

float2 mapPoint(float2 q)
{
    float2 c = q + 0.5;
    return float2(c.x * angleC + c.y * angleS - 0.5, -c.x * angleS + c.y * angleC - 0.5) * inverseMaskSize + 0.5;
}

float2 mapValue(float2 m)
{
    float4 s = mask.Sample(sampler0, m);
    return s.rg - 0.5 * s.a;
}

float4 resample(float2 P, float2 a, float2 b)
{
    uint width;
    uint height;
    texture0.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 S = P + (a + b) * 0.5;
    float2 F = b - a;
    if (abs(F.x) < 1.05 && abs(F.y) < 1.05)
        return texture0.Sample(sampler0, S / size);
    int2 count = int2(min(0.5 * abs(F) + 1.5, 16.0));
    float2 stride = F / float2(count);
    float2 first = S - F * 0.5 + stride * 0.5;
    float2 gradientX = float2(stride.x / size.x, 0);
    float2 gradientY = float2(0, stride.y / size.y);
    // One loop over all samples, row by row: nested loops run several times
    // slower on a software rasteriser.
    float4 sum = 0;
    int total = count.x * count.y;
    int2 cell = int2(0, 0);
    for (int i = 0; i < total; ++i) {
        sum += texture0.SampleGrad(sampler0, (first + stride * float2(cell)) / size, gradientX, gradientY);
        bool rowDone = cell.x + 1 == count.x;
        cell = rowDone ? int2(0, cell.y + 1) : int2(cell.x + 1, cell.y);
    }
    return sum / total;
}

float4 moveScale(float4 position : SV_Position) : SV_Target
{
    float2 P = position.xy;
    float2 q = P + offset;
    float2 m = mapPoint(q);
    float2 v0 = mapValue(m);
    float2 v1 = mapValue(m + float2(inverseMaskSize.x, 0));
    float2 v2 = mapValue(m + float2(0, inverseMaskSize.y));
    float2 v3 = mapValue(m + inverseMaskSize);
    float2 a = min(min(v0, v1), min(v2, v3)) * len;
    float2 b = max(max(v0, v1), max(v2, v3)) * len;
    if (type == 1) {
        a *= q;
        b *= q;
    }
    return resample(P, a, b);
}

float2 turned(float2 c, float beta)
{
    float s = sin(beta);
    float k = cos(beta);
    return float2(c.x * k - c.y * s, c.x * s + c.y * k);
}

float4 rotate(float4 position : SV_Position) : SV_Target
{
    float2 P = position.xy;
    float2 q = P + offset;
    float2 m = mapPoint(q);
    float2 c0 = turned(q, mapValue(m).x * len.x);
    float2 c1 = turned(q + float2(1, 0), mapValue(m + float2(inverseMaskSize.x, 0)).x * len.x);
    float2 c2 = turned(q + float2(0, 1), mapValue(m + float2(0, inverseMaskSize.y)).x * len.x);
    float2 c3 = turned(q + float2(1, 1), mapValue(m + inverseMaskSize).x * len.x);
    float2 a = min(min(c0, c1), min(c2, c3)) - q - 0.5;
    float2 b = max(max(c0, c1), max(c2, c3)) - q - 0.5;
    return resample(P, a, b);
}
