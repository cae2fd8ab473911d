// Object vertex shaders 0 and 1: textured records (28 bytes). The opacity
// passed on is COLOR × alpha; the pixel shaders apply nothing more.

#include "ObjectShader.hlsli"

UvVertex main(float4 position : POSITION, float2 uv : TEXUV, float color : COLOR)
{
    UvVertex output;
    output.position = transformPosition(position);
    output.uv = uv;
    output.alpha = color * alpha;
    return output;
}
