// ルミナンスキー: every channel of a premultiplied pixel multiplied by a
// factor of its luminance (of the colour divided by alpha), by type. Pixels
// with alpha below 0.001 pass unchanged. The filter never passes a range of
// 0.

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    int type;     // byte 0
    float offset; // byte 4
    float range;  // byte 8
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return pixel;
    float y = luma(pixel.rgb / pixel.a);
    float f = 0;
    if (type == 0)
        f = (y - offset) / range + 1;
    else if (type == 1)
        f = (offset - y) / range + 1;
    else if (type == 2)
        f = min(y - offset, offset - y) / range + 1;
    else if (type == 3)
        f = min(y - offset, offset - y) / range + 1 >= 0 ? 1 : 0;
    else if (type == 4)
        f = abs(y - offset) / range;
    else if (type == 5)
        f = abs(y - offset) / range >= 1 ? 1 : 0;
    return pixel * clamp(f, 0.0, 1.0);
}
