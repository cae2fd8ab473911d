// モザイク, the last pass: every pixel takes the texel of the block image
// for its block, ((p + 0.5 + offset) ÷ length) truncated toward zero.

cbuffer constant0 : register(b0)
{
    float2 offset; // byte 0, where block 0 starts, negated, in pixels
    float length;  // byte 8, the block size
};

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 block = int2((floor(position.xy) + 0.5 + offset) / length);
    return texture0.Load(int3(block, 0));
}
