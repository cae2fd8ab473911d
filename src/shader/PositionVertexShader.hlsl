// positionVertexShader: the full-target quad; the position goes through as it is.

float4 main(float4 position : POSITION) : SV_Position
{
    return position;
}
