// rgbToYuvShader: conversion for YUV output. The texel, each channel clamped
// to 0 .. 1, is multiplied by the transform's rows (output channel k =
// dot(c, row k)) and the offset added; row 3 carries alpha through.

#include "ImagePass.hlsli"

cbuffer Constant : register(b0)
{
    row_major float4x4 transform;  // row k at byte 16·k
    float4 offset;                 // byte 64
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = saturate(loadTexel(texture0, int2(position.xy)));
    return mul(transform, c) + offset;
}
