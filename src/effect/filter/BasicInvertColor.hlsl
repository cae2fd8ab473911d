// 反転's colour pass on the premultiplied picture: a pixel of alpha below
// 0.001 stays as it is; any other is unpremultiplied, taken to YUV, Y
// becomes step·Y + offset and U, V are multiplied by invert (−1 turns the
// hue by 180 degrees), then back to RGB without clamping and premultiplied
// again; alpha stays.

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float offset; // byte 0
    float step;   // byte 4
    float invert; // byte 8
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return pixel;
    float3 yuv = rgbToYuv(pixel.rgb / pixel.a);
    yuv = float3(step * yuv.x + offset, invert * yuv.y, invert * yuv.z);
    return float4(yuvToRgb(yuv) * pixel.a, pixel.a);
}
