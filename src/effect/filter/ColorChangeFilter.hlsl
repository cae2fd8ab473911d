// 特定色域変換: with the クロマキー key map in t1, keyed pixels (w near 0)
// take the after colour, their luminance scaled by afterY / beforeY, and
// unkept pixels stay. A smoothed keep value comes smoothed in the key map
// (the クロマキー smoothing passes). Pictures are premultiplied.

#include "ImagePass.hlsli"
#include "ColorSpace.hlsli"

cbuffer constant0 : register(b0)
{
    float afterY;  // byte 0
    float afterU;  // byte 4
    float afterV;  // byte 8
    float beforeY; // byte 12
    float beforeU; // byte 16
    float beforeV; // byte 20
    int range;     // byte 24
    float divie;   // byte 28
    float correct; // byte 32
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> diffmap : register(t1);

float4 convert(int2 p, float4 key)
{
    float4 pixel = texture0.Load(int3(p, 0));
    if (pixel.a < 0.001)
        return 0;
    float y = luma(pixel.rgb / pixel.a);
    float c = key.x * correct;
    float2 before = float2(beforeU, beforeV);
    float2 uv = key.yz;
    if (c > 0 && c < 1)
        uv = clamp((key.yz - before) / c + before, -0.5, 0.5);
    float scaled = y * afterY / max(y, beforeY);
    float outY = scaled + key.w * (y - scaled);
    float2 after = float2(afterU, afterV);
    float2 outUV = after + key.w * (uv - after);
    return float4(yuvToRgb(float3(outY, outUV)) * pixel.a, pixel.a);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    return convert(p, diffmap.Load(int3(p, 0)));
}
