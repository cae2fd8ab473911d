// Shared declarations of the 3-D object shaders: the object constant buffer,
// the vertex-to-pixel records and texture sampling with area averaging. The
// blend modes are those of the image passes (BlendMode.hlsli).
//
// projection holds W × P (row vectors: clip = point × W × P) stored
// transposed, so its stored row i is column i of W × P: read column-major it
// is W × P again and mul(point, projection) forms the dot products with the
// stored rows. normalWorld holds inverse(W) as computed; a normal's
// component i is dot(normal, stored row i), which is the normal times the
// inverse transpose of W, the transform that keeps normals perpendicular to
// surfaces under non-uniform scales.

#include "BlendMode.hlsli"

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

// The records carry x, y, z; w reads as 1.
float4 transformPosition(float4 position)
{
    return mul(position, projection);
}

float4 transformNormal(float3 normal)
{
    float3 unit = normal;
    float lengthSquared = dot(normal, normal);
    if (lengthSquared > 0)
        unit = normal * rsqrt(lengthSquared);
    return float4(mul(float4(unit, 0), normalWorld).xyz, shine);
}

// One filtered sample where a pixel covers about one texel or less; else the
// mean of n × n samples (n per axis from the footprint, at most 16) on a
// regular grid over the pixel's footprint, each taken with the grid step as
// its gradient. uvDx and uvDy are the gradients of uv across the pixel, taken
// by the caller before any discard: every texture read here has explicit
// gradients, so none depends on the neighbours of the 2×2 quad still running.
float4 sampleAreaAveraged(Texture2D<float4> source, SamplerState sourceSampler, float2 uv, float2 uvDx, float2 uvDy)
{
    float2 size = (float2)textureExtent(source);
    float2 footprintUv = abs(uvDx) + abs(uvDy);
    float2 footprint = footprintUv * size;
    if (footprint.x < 1.05 && footprint.y < 1.05)
        return source.SampleGrad(sourceSampler, uv, uvDx, uvDy);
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
