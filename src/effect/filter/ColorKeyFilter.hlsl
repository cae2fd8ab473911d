// カラーキー: the key map in the mask format (alpha 1 where the pixel's YUV
// lies outside len of the key on any axis, else 0), and its smoothing,
// max((Σ w × divie − 1) × range + 1, 0) with Σ the sum over the
// (2 range + 1)² texels around the pixel, 0 where w is below 0.001. The sum
// is taken in two passes (each row's sum, then the sum of the row sums down
// the column): 2 (2 range + 1) reads a pixel instead of (2 range + 1)², which
// at 境界補正 80 is 322 instead of 25,921. The key map's values are 0 or 1,
// so the sums are exact either way.

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float3 key;  // byte 0
    int range;   // byte 12
    float3 len;  // byte 16
    float divie; // byte 28
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> rowSums : register(t1);

float4 keyMap(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return 0;
    float3 d = abs(rgbToYuv(pixel.rgb / pixel.a) - key);
    float keep = (d.x >= len.x || d.y >= len.y || d.z >= len.z) ? 1 : 0;
    return float4(0, 0, 0, keep);
}

// The key map's alpha summed along the row, into red (R32_FLOAT target).
float4 rowSum(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int dx = -range; dx <= range; ++dx)
        sum += loadTexel(texture0, p + int2(dx, 0)).a;
    return float4(sum, 0, 0, 0);
}

// The key map in t0, its row sums in t1.
float4 smooth(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float w = texture0.Load(int3(p, 0)).a;
    if (w < 0.001)
        return 0;
    float sum = 0;
    for (int dy = -range; dy <= range; ++dy)
        sum += loadTexel(rowSums, p + int2(0, dy)).r;
    return float4(0, 0, 0, max((sum * w * divie - 1) * range + 1, 0));
}
