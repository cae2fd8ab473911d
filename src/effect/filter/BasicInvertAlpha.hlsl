// 反転's alpha pass: a pixel of alpha below 0.001 becomes opaque white; any
// other keeps its straight colour and takes the alpha 1 − alpha, written
// premultiplied (an opaque pixel becomes fully transparent).

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 pixel = texture0.Load(int3(position.xy, 0));
    if (pixel.a < 0.001)
        return float4(1, 1, 1, 1);
    float inverted = 1 - pixel.a;
    return float4(pixel.rgb / pixel.a * inverted, inverted);
}
