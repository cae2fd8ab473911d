// Object vertex shader 2: textured records with normals (40 bytes); the
// normal is normalised, turned by normalWorld and carries shine in w.

#include "ObjectShader.hlsli"

UvNormalVertex main(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXUV, float color : COLOR)
{
    UvNormalVertex output;
    output.position = transformPosition(position);
    output.uv = uv;
    output.alpha = color * alpha;
    output.normal = transformNormal(normal);
    return output;
}
