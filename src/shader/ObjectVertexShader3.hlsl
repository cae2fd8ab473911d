// Object vertex shaders 3 and 4: coloured records (28 bytes). The colour is
// premultiplied and × alpha here, once.

#include "ObjectShader.hlsli"

ColorVertex main(float4 position : POSITION, float4 color : COLOR)
{
    ColorVertex output;
    output.position = transformPosition(position);
    output.color = float4(color.rgb * color.a, color.a) * alpha;
    return output;
}
