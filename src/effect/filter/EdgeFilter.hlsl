// エッジ抽出: the magnitude of the 3 × 3 Sobel gradient around the pixel
// (neighbours beyond the picture clamped to its edge) of the stored colour
// in YUV (√(|∇Y|² + |∇U|² + |∇V|²)), of its luminance or of its alpha; less
// limit, times ratio, clamped to 0..1 and times the pixel's own alpha, it
// scales color (colour and alpha).

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float4 color; // byte 0
    float limit;  // byte 16
    float ratio;  // byte 20
};

Texture2D<float4> texture0 : register(t0);

float4 clampedTexel(int2 p)
{
    return texture0.Load(int3(clamp(p, int2(0, 0), textureExtent(texture0) - 1), 0));
}

// The channel of a texel each shader measures.
float3 colourChannels(float4 texel)
{
    return rgbToYuv(texel.rgb);
}

float3 luminanceChannel(float4 texel)
{
    return float3(rgbToYuv(texel.rgb).x, 0, 0);
}

float3 alphaChannel(float4 texel)
{
    return float3(texel.a, 0, 0);
}

float4 edgeOf(float4 position, int mode)
{
    int2 p = int2(position.xy);
    float3 gx = 0;
    float3 gy = 0;
    [unroll] for (int j = -1; j <= 1; ++j)
    {
        [unroll] for (int i = -1; i <= 1; ++i)
        {
            float4 texel = clampedTexel(p + int2(i, j));
            float3 v = mode == 0 ? colourChannels(texel) : mode == 1 ? luminanceChannel(texel) : alphaChannel(texel);
            // Weights 1, 2, 1 across the gradient's direction.
            float wx = (j == 0 ? 2.0 : 1.0) * i;
            float wy = (i == 0 ? 2.0 : 1.0) * j;
            gx += wx * v;
            gy += wy * v;
        }
    }
    float magnitude = sqrt(dot(gx, gx) + dot(gy, gy));
    float own = texture0.Load(int3(p, 0)).a;
    return color * (saturate((magnitude - limit) * ratio) * own);
}

float4 colourEdge(float4 position : SV_Position) : SV_Target
{
    return edgeOf(position, 0);
}

float4 luminanceEdge(float4 position : SV_Position) : SV_Target
{
    return edgeOf(position, 1);
}

float4 alphaEdge(float4 position : SV_Position) : SV_Target
{
    return edgeOf(position, 2);
}
