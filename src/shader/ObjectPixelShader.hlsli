// The object pixel shaders, one file per variant defining:
//   OBJECT_TEXTURED  1: texture0 through sampler0 with area averaging, opacity
//                    from the vertex; 0: the premultiplied vertex colour
//   OBJECT_LAYERED   1: depth buffer and translucent layer
//   OBJECT_NORMALS   1: surface normals written as well (needs LAYERED)
//
// Each file has two entry points: main, which follows the blend mode of the
// object constants, and mainWithoutBlendModes, the same code for blend mode
// 0 alone. A software rasteriser runs both sides of every branch its pixels
// may take, so main pays for every blend mode whatever the mode; the draws
// run mainWithoutBlendModes when the mode is 0 (ShaderList::pixelShaderForDraw).
//
// Layered variants read and write their buffers as plain images: the draw
// keeps per-pixel primitive order by splitting into batches whose screen
// rectangles do not overlap, with a memory barrier between batches.

#include "ObjectShader.hlsli"

#if OBJECT_TEXTURED
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);
#endif
Texture2D<float4> frameBuffer : register(t1);

#if OBJECT_LAYERED
RWTexture2D<float> depthBuffer : register(u1);
RWTexture2D<float4> transparentBuffer : register(u2);
RWTexture2D<float> transparentDepthBuffer : register(u3);
#endif
#if OBJECT_NORMALS
RWTexture2D<float4> normalBuffer : register(u4);
RWTexture2D<float4> normalTransparentBuffer : register(u5);
#endif

#if OBJECT_TEXTURED && OBJECT_NORMALS
#define OBJECT_INPUT UvNormalVertex
#elif OBJECT_TEXTURED
#define OBJECT_INPUT UvVertex
#elif OBJECT_NORMALS
#define OBJECT_INPUT ColorNormalVertex
#else
#define OBJECT_INPUT ColorVertex
#endif

// Source colour and the opacity still to apply: a texel with the vertex
// alpha, or the vertex colour, whose alpha the vertex shader has applied.
// uvDx and uvDy are the texture coordinates' gradients (unused untextured).
void sourceOf(OBJECT_INPUT input, float2 uvDx, float2 uvDy, out float4 s, out float a)
{
#if OBJECT_TEXTURED
    s = sampleAreaAveraged(texture0, sampler0, input.uv, uvDx, uvDy);
    a = input.alpha;
#else
    s = input.color;
    a = 1;
#endif
}

// The colour to draw against the destination d; false when the source texel
// is to be dropped (blend modes skip texels below 0.001 alpha). Without
// blendModes (a constant), the colour of blend mode 0.
bool shade(OBJECT_INPUT input, float2 uvDx, float2 uvDy, float4 d, bool blendModes, out float4 color)
{
    float4 s;
    float a;
    sourceOf(input, uvDx, uvDy, s, a);
    color = 0;
    if (!blendModes) {
        color = s * a;
        return true;
    }
    if (blend != 0 && s.a < 0.001)
        return false;
    color = blend != 0 ? blendModeColor(blend, s, d, a) : s * a;
    return true;
}

float4 drawObject(OBJECT_INPUT input, bool frontFace, bool blendModes)
{
    // The gradients first, while every pixel of the 2×2 quad still runs:
    // after a discard that only some of them took, derivatives are undefined.
#if OBJECT_TEXTURED
    float2 uvDx = ddx_coarse(input.uv);
    float2 uvDy = ddy_coarse(input.uv);
#else
    float2 uvDx = 0;
    float2 uvDy = 0;
#endif
    int2 p = int2(input.position.xy);
    float4 frame = loadTexel(frameBuffer, p);
#if !OBJECT_LAYERED
    float4 color;
    if (!shade(input, uvDx, uvDy, frame, blendModes, color))
        discard;
    return color;
#else
    float depth = depthBuffer[p];
    float frontDepth = transparentDepthBuffer[p];
    float4 layer = transparentBuffer[p];
    float z = 51.2 / input.position.z;
    float e = depth - z + 0.5;
    if (e <= 0)
        discard;
    // Blend modes see the frame with the translucent layer over it when the
    // layer lies in front of the stored surface.
    float4 d = frontDepth < depth ? frame + layer * (1 - frame.a) : frame;
    float4 color;
    if (!shade(input, uvDx, uvDy, d, blendModes, color))
        discard;
    // Touching the stored surface: a fraction of the colour, nothing stored.
    if (e < 1)
        return color * e;
#if OBJECT_NORMALS
    // The interpolated normal as it comes (the vertex stage normalised the
    // corners), facing the viewer on back faces; shine rides in w.
    float4 surface = float4(frontFace ? input.normal.xyz : -input.normal.xyz, input.normal.w);
#endif
    if (color.a < 0.001)
        discard;
    if (color.a < 0.99)
    {
        // Translucent: merged into the layer, in front of or behind its
        // front. The layer's normal follows the fragment that outweighs the
        // layer as it was before this fragment joined it.
        float a = color.a;
        if (z <= frontDepth)
        {
            transparentDepthBuffer[p] = z;
            transparentBuffer[p] = color + layer * (1 - a);
#if OBJECT_NORMALS
            if (a >= (1 - a) * layer.a)
                normalTransparentBuffer[p] = surface;
#endif
        }
        else
        {
            transparentBuffer[p] = layer + color * (1 - layer.a);
#if OBJECT_NORMALS
            if (layer.a < (1 - layer.a) * a)
                normalTransparentBuffer[p] = surface;
#endif
        }
        discard;
    }
    // Opaque: a surface in front of the layer's front empties the layer.
    if (z < frontDepth)
    {
        transparentDepthBuffer[p] = z;
        transparentBuffer[p] = 0;
#if OBJECT_NORMALS
        normalTransparentBuffer[p] = float4(0, 0, 0, -1);
#endif
    }
    depthBuffer[p] = z;
#if OBJECT_NORMALS
    normalBuffer[p] = surface;
#endif
    return color;
#endif
}

#if OBJECT_NORMALS
float4 main(OBJECT_INPUT input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    return drawObject(input, frontFace, true);
}

float4 mainWithoutBlendModes(OBJECT_INPUT input, bool frontFace : SV_IsFrontFace) : SV_Target
{
    return drawObject(input, frontFace, false);
}
#else
float4 main(OBJECT_INPUT input) : SV_Target
{
    return drawObject(input, true, true);
}

float4 mainWithoutBlendModes(OBJECT_INPUT input) : SV_Target
{
    return drawObject(input, true, false);
}
#endif
