// 単色化: the premultiplied colour in YUV moved towards the colour's YUV
// times the pixel's alpha, Y by level.x, U by level.y, V by level.z; alpha
// stays.

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float4 level; // byte 0
    float3 yuv;   // byte 16
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    float3 own = rgbToYuv(pixel.rgb);
    float3 moved = own + (yuv * pixel.a - own) * level.xyz;
    return float4(yuvToRgb(moved), pixel.a);
}
