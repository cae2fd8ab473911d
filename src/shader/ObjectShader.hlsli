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

// One filtered sample where a pixel covers about one texel or less on both
// axes; else the mean of nx × ny samples over the pixel's footprint, the
// parallelogram spanned by the gradients uvDx and uvDy centred on uv: it is
// cut into nx cells along uvDx and ny along uvDy (n per axis from the
// footprint in texels, at most 16), one sample at each cell centre taken
// with the cell's own gradients. uvDx and uvDy are taken by the caller
// before any discard: every texture read here has explicit gradients, so
// none depends on the neighbours of the 2×2 quad still running.
// The one sample is the loop's single cell (at uv itself, with the pixel's
// own gradients), not a branch of its own: a software rasteriser runs every
// side of a branch its pixels may take, and a separate branch cost every
// averaged pixel a sample more.
float4 sampleAreaAveraged(Texture2D<float4> source, SamplerState sourceSampler, float2 uv, float2 uvDx, float2 uvDy)
{
    float2 size = (float2)textureExtent(source);
    float2 footprint = float2(abs(uvDx.x) + abs(uvDy.x), abs(uvDx.y) + abs(uvDy.y)) * size;
    bool one = footprint.x < 1.05 && footprint.y < 1.05;
    int2 n = one ? int2(1, 1) : (int2)trunc(clamp(footprint * 0.5 + 1.5, 1, 16));
    float2 cellDx = uvDx / (float)n.x;
    float2 cellDy = uvDy / (float)n.y;
    float2 corner = one ? uv : uv - (uvDx + uvDy) * 0.5 + (cellDx + cellDy) * 0.5;
    float4 sum = 0;
    for (int y = 0; y < n.y; ++y)
        for (int x = 0; x < n.x; ++x)
            sum += source.SampleGrad(sourceSampler, corner + cellDx * x + cellDy * y, cellDx, cellDy);
    return sum / (float)(n.x * n.y);
}
