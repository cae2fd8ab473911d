// 波紋: each pixel at distance r from the centre lies u = offset − r behind
// the spreading front, in ring k = ⌊u ÷ (2 幅)⌋ (truncated, minus 1 below
// 0). A drawn ring samples the source r × f further along the ray, with the
// cosine profile f; the pixels of other rings copy their own texel.

cbuffer constant0 : register(b0)
{
    float2 center;   // byte 0
    float2 multiply; // byte 8: 1 ÷ (2 幅), 高さ ÷ 2
    float offset;    // byte 16
    int rippleNum;   // byte 20
    int interval;    // byte 24
    int amplifier;   // byte 28
};

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

static const float PI = 3.14159265358979;

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 P = position.xy;
    float4 own = texture0.Load(int3(int2(P), 0));
    float2 d = P - center;
    float r = length(d);
    if (r == 0)
        return own;
    float v = (offset - r) * multiply.x;
    int k = (int)v;
    if (v < 0)
        k -= 1;
    if (rippleNum > 0 && (k < 0 || k >= rippleNum))
        return own;
    // Whether the remainder (with the sign of k) is 0 does not depend on
    // the sign; % of non-negative operands means the same on every driver.
    if (interval > 0 && abs(k) % interval != 0)
        return own;
    float a = (cos(2.0 * PI * (v - k)) - 1.0) * multiply.y;
    float f = a / r;
    if (amplifier > 0) {
        if (k < amplifier)
            f = f * k / (float)amplifier;
    } else if (amplifier < 0) {
        int count = -amplifier;
        f = k < count ? -f * (1.0 - (float)k / (float)count) : 0.0;
    }
    uint width;
    uint height;
    texture0.GetDimensions(width, height);
    return texture0.Sample(sampler0, (P + d * f) / float2(width, height));
}
