// Object pixel shader 4: resolve of the translucent layer onto the frame.
// Where the layer lies in front of the stored surface it is drawn (blend
// entry 0); elsewhere the frame stays.

RWTexture2D<float> depthBuffer : register(u1);
RWTexture2D<float4> transparentBuffer : register(u2);
RWTexture2D<float> transparentDepthBuffer : register(u3);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    if (!(transparentDepthBuffer[p] < depthBuffer[p]))
        discard;
    return transparentBuffer[p];
}
