// Object pixel shader 3: the lighting pass. Reads the stored surface normal
// (w: the surface's shine, below 0 where no lit surface was stored, which
// leaves the pixel untouched) and sums the directional lights on top of the
// ambient term. The result multiplies the target's colour (blend entry 11,
// alpha kept).

struct Light
{
    int type;         // 0 ambient (already in `ambient`), 1 directional
    float3 direction; // unit, from the surface towards the light
    float4 color;     // rgb: colour × brightness; w: ambient factor
};

cbuffer Constant : register(b0)
{
    Light source[8];  // byte 0
    int lightNum;     // byte 256
    float3 ambient;   // byte 260
};

Texture2D<float4> normalTexture : register(t0);

// normalize that gives the zero vector for a zero (or non-finite length)
// input instead of NaN.
float3 safeNormalize(float3 v)
{
    float lengthSquared = dot(v, v);
    return lengthSquared > 0 ? v * rsqrt(lengthSquared) : float3(0, 0, 0);
}

float4 main(float4 position : SV_Position, float3 view : NORMAL) : SV_Target
{
    int2 p = int2(position.xy);
    uint width;
    uint height;
    normalTexture.GetDimensions(width, height);
    if (p.x < 0 || p.y < 0 || p.x >= (int)width || p.y >= (int)height)
        discard;
    float4 stored = normalTexture.Load(int3(p, 0));
    if (stored.w < 0)
        discard;
    float3 n = safeNormalize(stored.xyz);
    float3 v = safeNormalize(view);
    float rough = 1 - stored.w;
    float a = rough * rough * rough * rough;
    float nv = saturate(dot(n, v));
    float3 result = ambient;
    int count = min(lightNum, 8);
    for (int i = 0; i < count; ++i)
    {
        if (source[i].type != 1)
            continue;
        float3 l = source[i].direction;
        float3 h = safeNormalize(v + l);
        float edge = saturate(1 - dot(l, h));
        float edge2 = edge * edge;
        float fresnel = 0.04 + 0.96 * edge2 * edge2 * edge;
        float nl = saturate(dot(n, l));
        float nh = saturate(dot(n, h));
        // With a shine of 1 (a = 0) and the half vector on the normal the
        // distribution is 0 / 0: that term counts as 0, so no NaN reaches
        // the frame.
        float denominator = nh * nh * (a - 1) + 1;
        float distribution = denominator > 0 ? a / (denominator * denominator) : 0;
        float visibility = 0.5 / (nl * sqrt(nv * nv * (1 - a) + a) + nv * sqrt(nl * nl * (1 - a) + a) + 0.00001);
        result += source[i].color.rgb * nl * ((1 - fresnel) + fresnel * distribution * visibility);
    }
    return float4(result, 0);
}
