// fillWhiteShader: every pixel becomes opaque white.

float4 main(float4 position : SV_Position) : SV_Target
{
    return 1;
}
