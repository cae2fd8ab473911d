// クロマキー: the key map (x distance from the key, y and z the pixel's U and
// V, w the keep value), then the apply pass. Smoothing the keep value over
// the (2 range + 1)² texels around the pixel makes a smoothed key map first,
// its box sum taken in two passes (each row's sum, then down the column):
// 2 (2 range + 1) reads a pixel instead of (2 range + 1)². Pictures are
// premultiplied.

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float keyH;        // byte 0, hue / π
    float keyS;        // byte 4
    float lenH;        // byte 8
    float lenS;        // byte 12
    float keyU;        // byte 16
    float keyV;        // byte 20
    int range;         // byte 24
    float divie;       // byte 28
    float correct;     // byte 32
    float transparent; // byte 36
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> diffmap : register(t1);

float4 diffMap(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return 0;
    float3 yuv = rgbToYuv(pixel.rgb / pixel.a);
    float s = sqrt(yuv.y * yuv.y + yuv.z * yuv.z);
    float h = hueOf(yuv.y, yuv.z) - keyH;
    float dh = abs(h) >= 1 ? 2 - abs(h) : abs(h);
    float hueOut = max(dh - lenH, 0);
    float x = max(abs(keyS - s) / keyS, 8 * hueOut);
    float w = min(8 * (hueOut + max(abs(s - keyS) - lenS, 0)), 1);
    return float4(x, yuv.y, yuv.z, w);
}

float4 applyKey(int2 p, float4 key)
{
    float4 pixel = texture0.Load(int3(p, 0));
    if (key.w < 0.001)
        return 0;
    float a = key.w * min(max(key.x, transparent), 1);
    float c = key.x * correct;
    if (c < 0.001 || c >= 1)
        return pixel * a;
    if (pixel.a <= 0)
        return 0;
    float y = luma(pixel.rgb / pixel.a);
    float2 keyUV = float2(keyU, keyV);
    float2 uv = clamp((key.yz - keyUV) / c + keyUV, -0.5, 0.5);
    return float4(yuvToRgb(float3(y, uv)) * pixel.a, pixel.a) * a;
}

float4 apply(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    return applyKey(p, diffmap.Load(int3(p, 0)));
}

// The key map's keep value summed along the row, into red (R32_FLOAT
// target); the key map in t0.
float4 rowSum(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float sum = 0;
    for (int dx = -range; dx <= range; ++dx)
        sum += loadTexel(texture0, p + int2(dx, 0)).w;
    return float4(sum, 0, 0, 0);
}

// The key map (t0) with its keep value smoothed, the row sums in t1:
// w = max((Σ × w × divie − 1) × range + 1, 0), which eats into the kept area
// near keyed pixels.
float4 smoothMap(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 key = texture0.Load(int3(p, 0));
    float sum = 0;
    for (int dy = -range; dy <= range; ++dy)
        sum += loadTexel(diffmap, p + int2(0, dy)).r;
    key.w = max((sum * key.w * divie - 1) * range + 1, 0);
    return key;
}
