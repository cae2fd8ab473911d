// Object vertex shader 5: coloured records with normals (40 bytes).

#include "ObjectShader.hlsli"

ColorNormalVertex main(float4 position : POSITION, float3 normal : NORMAL, float4 color : COLOR)
{
    ColorNormalVertex output;
    output.position = transformPosition(position);
    output.color = float4(color.rgb * color.a, color.a) * alpha;
    output.normal = transformNormal(normal);
    return output;
}
