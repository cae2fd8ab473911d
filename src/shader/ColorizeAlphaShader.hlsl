// colorizeAlphaShader: the constant colour times the alpha of t0 (the shape
// of the image in one colour, as a drop shadow).

#include "ImagePass.hlsli"

cbuffer Constant : register(b0)
{
    float4 color;
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, int2(position.xy)).a * color;
}
