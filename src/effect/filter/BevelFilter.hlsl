// 凸エッジ on the premultiplied picture: a pixel of alpha below 0.001 stays;
// any other is unpremultiplied, brightened by the alpha it has ahead along
// step and darkened by the alpha behind (sampleNum texels each way, read at
// the truncated positions, transparent beyond the picture), the change
// scaled by depth, clamped to 0..1 and premultiplied again.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float2 step;   // byte 0
    float depth;   // byte 8
    int sampleNum; // byte 12
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return pixel;
    float sum = 0;
    for (int i = 1; i <= sampleNum; ++i) {
        float2 offset = step * i;
        sum += loadTexel(texture0, int2(floor(position.xy + offset))).a -
               loadTexel(texture0, int2(floor(position.xy - offset))).a;
    }
    float3 colour = saturate(pixel.rgb / pixel.a + sum * depth);
    return float4(colour * pixel.a, pixel.a);
}
