// sampleShader: the sample of t0 through sampler s0 at the texture coordinate.

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    return texture0.Sample(sampler0, uv);
}
