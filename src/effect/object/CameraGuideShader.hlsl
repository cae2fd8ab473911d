// Camera guides: the editing guide lines of the camera scope (floor grid,
// target axes, the real camera under the free view). Each line is a quad
// already in screen clip space (w 1, z = the depth value focal / 20 / view
// depth); its texture coordinate runs u along the line and v across it.
// The pixel shader takes part in the scope's depth scheme like an object:
// it is hidden behind opaque surfaces, merged into the translucent layer
// when faint and written into the depth buffer when opaque.

RWTexture2D<float> depthBuffer : register(u1);
RWTexture2D<float4> transparentBuffer : register(u2);
RWTexture2D<float> transparentDepthBuffer : register(u3);

cbuffer Constant : register(b0)
{
    float4 color; // byte 0, the guide colour of the current group of lines
};

struct GuideVertex {
    float4 position : SV_Position;
    float2 uv : TEXUV;
};

// The 28-byte textured records: position (w supplied as 1), (u, v) and an
// opacity of 1 that the guides do not use.
GuideVertex guideVertex(float4 position : POSITION, float2 uv : TEXUV, float color : COLOR)
{
    GuideVertex output;
    output.position = position;
    output.uv = uv;
    return output;
}

// Coverage outside the unit square of one corner offset, per component.
float2 outside(float2 uv)
{
    return max(uv - 1, 0) + max(-uv, 0);
}

float4 guidePixel(GuideVertex input) : SV_Target
{
    int2 p = int2(input.position.xy);
    // The view depth scaled to a focal of 1024, as the objects store it.
    float d = 51.2 / input.position.z;
    float t = depthBuffer[p] - d + 0.5;
    // Derivatives before any discard: after one that only some pixels of a
    // quad took they are undefined.
    float2 dx = ddx(input.uv);
    float2 dy = ddy(input.uv);
    float2 s = outside(input.uv - dx) + outside(input.uv + dx) + outside(input.uv - dy) +
               outside(input.uv + dy);
    float a = max(1 - abs(s.y - s.x), 0);
    // Far guides fade out.
    float4 c = a * color * (1 - min(d * 0.000001, 1));
    if (t <= 0)
        discard;
    if (t < 1)
        return c * t; // the line grazes an opaque surface
    if (c.a < 0.99) {
        if (c.a < 0.001)
            discard;
        float4 stored = transparentBuffer[p];
        if (transparentDepthBuffer[p] >= d) {
            transparentDepthBuffer[p] = d;
            transparentBuffer[p] = stored * (1 - c.a) + c;
        } else {
            transparentBuffer[p] = c * (1 - stored.a) + stored;
        }
        discard;
    }
    if (d < transparentDepthBuffer[p]) {
        transparentDepthBuffer[p] = d;
        transparentBuffer[p] = 0;
    }
    depthBuffer[p] = d;
    return c;
}
