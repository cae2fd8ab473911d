// シャープ on the premultiplied picture c and its blurred copy b: each
// colour channel c + level · (c − b), kept within 0 and c's alpha; alpha
// stays.

cbuffer constant0 : register(b0)
{
    float level; // byte 0
};

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> blurBuffer : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    float4 b = blurBuffer.Load(int3(position.xy, 0));
    return float4(min(max(c.rgb + level * (c.rgb - b.rgb), 0), c.a), c.a);
}
