// 色調補正: per premultiplied pixel, the colour (divided by alpha) optionally
// through YUV (hue rotation, luminance and chroma gains), then contrast and
// brightness, optionally clamped, and premultiplied again. Pixels with alpha
// below 0.001 pass unchanged.

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float brightness;    // byte 0
    float contrast;      // byte 4
    float hue;           // byte 8, radians
    float luminance;     // byte 12
    float chroma;        // byte 16
    int processSaturate; // byte 20
    int processYUV;      // byte 24
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return pixel;
    float3 color = pixel.rgb / pixel.a;
    if (processYUV != 0) {
        float3 yuv = rgbToYuv(color);
        float c = cos(hue);
        float s = sin(hue);
        float2 uv = float2(yuv.y * c - yuv.z * s, yuv.y * s + yuv.z * c);
        color = yuvToRgb(float3(yuv.x * luminance, uv * chroma));
    }
    color = color * contrast + brightness;
    if (processSaturate != 0)
        color = saturate(color);
    return float4(color * pixel.a, pixel.a);
}
