// ノイズ: the factor by which a pixel keeps its value, as the pass's alpha
// (the colour is black; the blend state multiplies the target by it).
// Value noise over a three-dimensional lattice whose values come from the
// 256 × 256 noise image: six octaves summed for every type but 3, which
// blends two bilinear samples of the shuffled-ramp image instead.

cbuffer constant0 : register(b0)
{
    float3 step;      // byte 0, added to the point between octaves
    int type;         // byte 12
    float2 offset;    // byte 16
    float2 cycle;     // byte 24
    float accelerate; // byte 32, the third coordinate
    float level;      // byte 36
    float limit;      // byte 40
    float limitRatio; // byte 44
};

Texture2D<float> noise : register(t0);
SamplerState sampler0 : register(s0);

static const float PI = 3.14159265358979;

// The lattice value at i: the texel ((x + 79 z) mod 256, (y + 79 z) mod 256)
// with the non-negative wrap, written as a mask: left of and above the
// centre the indices are negative, and a translated % keeps the sign on
// some drivers and floors on others.
float lattice(int3 i)
{
    int2 p = (i.xy + 79 * i.z) & 255;
    return noise.Load(int3(p, 0));
}

// The eight lattice values around q, blended with cosine weights along x,
// then y, then z.
float valueNoise(float3 q)
{
    float3 whole = floor(q);
    int3 i = int3(whole);
    float3 w = (1.0 - cos(PI * (q - whole))) * 0.5;
    float x00 = lerp(lattice(i), lattice(i + int3(1, 0, 0)), w.x);
    float x10 = lerp(lattice(i + int3(0, 1, 0)), lattice(i + int3(1, 1, 0)), w.x);
    float x01 = lerp(lattice(i + int3(0, 0, 1)), lattice(i + int3(1, 0, 1)), w.x);
    float x11 = lerp(lattice(i + int3(0, 1, 1)), lattice(i + int3(1, 1, 1)), w.x);
    float y0 = lerp(x00, x10, w.y);
    float y1 = lerp(x01, x11, w.y);
    return lerp(y0, y1, w.z);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float3 p = float3(floor(position.xy) * cycle + offset, accelerate);
    float a = 0;
    if (type == 3) {
        float z = accelerate * 10.0;
        float k = floor(z);
        float t = z - k;
        float s1 = noise.Sample(sampler0, (p.xy + 79.0 * k + 0.5) / 256.0);
        float s2 = noise.Sample(sampler0, (p.xy + 79.0 * (k + 1.0) + 0.5) / 256.0);
        a = saturate(s1 + (s2 - s1) * t - limit);
    } else if (type >= 0 && type <= 5) {
        // The sixth octave, the coarsest, weighs 1; each finer one half the
        // next.
        float acc = 0;
        float3 q = p;
        bool absolute = type == 1 || type == 2 || type == 4;
        for (int octave = 0; octave < 6; ++octave) {
            float n = valueNoise(q);
            acc = acc * 0.5 + (absolute ? abs(n) : n);
            q = q * 0.5 + step;
        }
        float v;
        if (type == 0)
            v = acc + 0.5;
        else if (type == 1)
            v = 1.0 - 2.0 * acc;
        else if (type == 2)
            v = 2.0 * acc;
        else if (type == 4)
            v = 0.5 + 0.5 * sin(4.0 * PI * (0.5 - acc + p.x / 256.0));
        else
            v = 0.5 + 0.5 * sin(2.0 * PI * sin(8.0 * PI * acc));
        a = saturate((v - limit) * limitRatio);
    }
    float alpha = level > 1.0 ? (2.0 - level) * a : 1.0 - level * (1.0 - a);
    return float4(0, 0, 0, alpha);
}
