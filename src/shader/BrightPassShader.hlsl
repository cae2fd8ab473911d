// brightPassShader: the bright parts of t0. w = max(luma − threshold, 0) ×
// ratio; colour min(rgb × w, limit), alpha min(w, 1).

#include "ImagePass.hlsli"

cbuffer constant0 : register(b0)
{
    float threshold;  // byte 0
    float ratio;      // byte 4
    float limit;      // byte 8
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 color = loadTexel(texture0, int2(position.xy));
    float w = max(luma(color.rgb) - threshold, 0) * ratio;
    return float4(min(color.rgb * w, limit), min(w, 1));
}
