// Shared declarations of the 3-D object shaders: the object constant buffer,
// the vertex-to-pixel records, texture sampling with area averaging, the blend
// modes against the frame, and the depth buffer with the translucent layer.
//
// Matrices are written by the CPU in row-vector order (point × matrix), which
// is this column-major HLSL matrix transposed: mul(matrix, point) gives the
// same result.

cbuffer Constant : register(b0)
{
    float4x4 projection;  // byte 0
    float alpha;          // byte 64
    int blend;            // byte 68
    float4x4 normalWorld; // byte 80
    float shine;          // byte 144
};

// Vertex shader output and pixel shader input of the textured family. The
// interpolated alpha already holds COLOR × alpha: pixel shaders never apply
// the constant alpha again.
struct UvVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD;
    float alpha : ALPHA;
};

struct UvNormalVertex
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD;
    float alpha : ALPHA;
    float4 normal : NORMAL;  // w: shine
};

// The untextured family: the colour is premultiplied and already × alpha.
struct ColorVertex
{
    float4 position : SV_Position;
    float4 color : COLOR;
};

struct ColorNormalVertex
{
    float4 position : SV_Position;
    float4 color : COLOR;
    float4 normal : NORMAL;  // w: shine
};

float4 transformPosition(float3 position)
{
    return mul(projection, float4(position, 1));
}

float4 transformNormal(float3 normal)
{
    float3 unit = normal;
    float lengthSquared = dot(normal, normal);
    if (lengthSquared > 0)
        unit = normal * rsqrt(lengthSquared);
    return float4(mul(normalWorld, float4(unit, 0)).xyz, shine);
}

// The texel of source at p; 0 outside the texture.
float4 loadObjectTexel(Texture2D<float4> source, int2 p)
{
    uint width;
    uint height;
    source.GetDimensions(width, height);
    if (p.x < 0 || p.y < 0 || p.x >= (int)width || p.y >= (int)height)
        return 0;
    return source.Load(int3(p, 0));
}

// One filtered sample where a pixel covers about one texel or less; else the
// mean of n × n samples (n per axis from the footprint, at most 16) on a
// regular grid over the pixel's footprint, each taken with the grid step as
// its gradient.
float4 sampleAreaAveraged(Texture2D<float4> source, SamplerState sourceSampler, float2 uv)
{
    uint width;
    uint height;
    source.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 footprintUv = abs(ddx(uv)) + abs(ddy(uv));
    float2 footprint = footprintUv * size;
    if (footprint.x < 1.05 && footprint.y < 1.05)
        return source.Sample(sourceSampler, uv);
    int2 n = clamp((int2)trunc(footprint * 0.5 + 1.5), 1, 16);
    float2 stepUv = footprintUv / (float2)n;
    float2 corner = uv - footprintUv * 0.5 + stepUv * 0.5;
    float4 sum = 0;
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x)
            sum += source.SampleGrad(sourceSampler, corner + stepUv * float2(x, y), float2(stepUv.x, 0),
                                     float2(0, stepUv.y));
    return sum / (float)(n.x * n.y);
}

float lumaOf(float3 c)
{
    return dot(c, float3(0.299, 0.587, 0.114));
}

float2 chromaOf(float3 c)
{
    return float2(dot(c, float3(-0.169, -0.331, 0.5)), dot(c, float3(0.5, -0.419, -0.081)));
}

float3 recombine(float y, float2 chroma)
{
    return float3(y + 1.402 * chroma.y, y - 0.344 * chroma.x - 0.714 * chroma.y, y + 1.772 * chroma.x);
}

// t ÷ t.a × alpha, 0 where t.a is 0 (no NaN reaches the frame).
float4 rescaleAlpha(float4 t, float alphaOut)
{
    if (t.a <= 0)
        return 0;
    return t / t.a * alphaOut;
}

// Blend mode `mode` of the premultiplied source s over the destination d,
// applied once with the opacity a. Modes 1 to 12 give a premultiplied colour
// still to be blended over the destination; 20 to 23 give the final pixel.
float4 blendModeColor(int mode, float4 s, float4 d, float a)
{
    float3 sd = d.rgb * s.a;
    float3 rgb;
    switch (mode)
    {
    case 1: rgb = sd + s.rgb; break;
    case 2: rgb = sd - s.rgb; break;
    case 3: rgb = d.rgb * s.rgb; break;
    case 4: rgb = s.rgb + d.rgb * (s.a - s.rgb); break;
    case 5: rgb = d.rgb < 0.5 ? 2 * d.rgb * s.rgb : 2 * (s.rgb + d.rgb * (s.a - s.rgb)) - s.a; break;
    case 6: rgb = max(s.rgb, sd); break;
    case 7: rgb = min(s.rgb, sd); break;
    case 8: rgb = recombine(lumaOf(s.rgb), chromaOf(sd)); break;
    case 9: rgb = recombine(lumaOf(sd), chromaOf(s.rgb)); break;
    case 10: rgb = clamp(sd + s.rgb - s.a, 0, s.a); break;
    case 11: rgb = clamp(sd + 2 * s.rgb - s.a, 0, s.a); break;
    case 12: rgb = abs(sd - s.rgb); break;
    case 20: return rescaleAlpha(s * a + d, min(s.a * a + d.a, 1));
    case 21: return rescaleAlpha(s * a + d * (1 - s.a * a), min(s.a * a + d.a, 1));
    case 22: return rescaleAlpha(s * a + d, max(d.a, s.a * a));
    case 23: return rescaleAlpha(d, max(d.a - s.a * a, 0));
    default: return s * a;
    }
    return float4(rgb, s.a) * a;
}
