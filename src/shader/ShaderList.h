#pragma once

// The built-in shader table: the built-in shaders with the geometry and the
// constant buffer they share, made once with the drawing-resource service
// from the code the build compiled (src/shader/*.hlsl). Members are reached
// by name and declared in table order.
//
// Image passes take SV_Position as their only input unless TEXCOORD is
// named; p is the integer pixel position, t0[p] the texel of t0 at p (no
// filtering, 0 outside the texture). Constants are read from one buffer at
// b0, in the byte order given. Colours are premultiplied by alpha.

#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"
#include "media/VertexList.h"
#include "media/VertexShader.h"
#include "shader/BuiltInShader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Shader {

// The CPU-side contents of the shared constant buffer: four 32-bit values,
// each a float or an int as the pass's shader declares it.
struct SharedConstants {
    std::uint32_t words[4] = {};

    void setFloat(std::size_t index, float value) { std::memcpy(&words[index], &value, sizeof value); }
    void setInt(std::size_t index, std::int32_t value) { std::memcpy(&words[index], &value, sizeof value); }
};

class ShaderList {
public:
    // The compiled code of the shader of that name; throws when there is none.
    using CodeSource = std::function<const BuiltInShader&(const char* name)>;

    // Loads every member from the program's built-in shaders; the first
    // failing creation throws its exception, and the members made so far are
    // released.
    ShaderList();
    // The same, with the code taken from source (tests watch the load order
    // and make a load fail through it).
    explicit ShaderList(const CodeSource& source);
    ShaderList(const ShaderList&) = delete;
    ShaderList& operator=(const ShaderList&) = delete;

    // Writes the CPU-side contents into the shared constant buffer; the pass
    // functions that take a constant buffer bind it at b0.
    void uploadConstants();
    // Writes objectConstant into the object constant buffer and binds it at
    // b0 of the vertex and the pixel stage, for the object shaders' draws.
    void uploadObjectConstants();
    // The pixel shader a draw runs for the bound one: the bound object pixel
    // shader's variant without blend modes when the object constants last
    // uploaded ask for blend mode 0; otherwise the bound shader itself.
    const Media::PixelShader* pixelShaderForDraw(const Media::PixelShader* bound) const;
    // The colour conversion of an upload (yuvToRgbShader or yuy2ToRgbShader)
    // with the constants it reads at b0 written into its program. A software
    // rasteriser reads a pixel shader's constants again for every pixel, and
    // a colour space's transform is the same from frame to frame: made at the
    // first use of each transform and kept (a few at a time). The shader
    // itself for any other shader, or when the constants cannot be written
    // in; the constant buffer at b0 must then be bound as usual. The caller
    // holds the device lock.
    Media::PixelShader& withFixedConstants(Media::PixelShader& shader, std::span<const std::byte> constants);

    // 1. Image-pass pixel shaders 0 to 25.
    Media::PixelShader yuvToRgbShader;            // 0  (t0.rgb, 1) + offset, then rows of transform (80 bytes:
                                                  //    row_major transform at 0, offset at 64)
    Media::PixelShader rgbToYuvShader;            // 1  rows of transform · saturate(t0) + offset (as 0)
    Media::PixelShader copyShader;                // 2  t0[p]
    Media::PixelShader fillColorShader;           // 3  color (float4 at 0)
    Media::PixelShader fillWhiteShader;           // 4  (1, 1, 1, 1)
    Media::PixelShader copyOffsetShader;          // 5  t0[p + offset] (int2 at 0)
    Media::PixelShader copyOffsetClampShader;     // 6  t0[clamp(p + offset, 0, size − 1)] (int2 at 0)
    Media::PixelShader copyTwoShader;             // 7  SV_Target0 = t0[p], SV_Target1 = t1[p] (dual source)
    Media::PixelShader colorizeAlphaShader;       // 8  t0[p].a × color (float4 at 0)
    Media::PixelShader alphaShader;               // 9  t0[p] × alpha (float at 0)
    Media::PixelShader alphaOffsetShader;         // 10 t0[p + offset] × alpha (alpha at 0, int2 offset at 4)
    Media::PixelShader sampleShader;              // 11 t0 through s0 at TEXCOORD
    Media::PixelShader premultiplyShader;         // 12 (rgb × a, a)
    Media::PixelShader unpremultiplyShader;       // 13 (rgb ÷ a, a); (0, 0, 0, 0) where a is 0
    Media::PixelShader opaqueShader;              // 14 (rgb, 1)
    Media::PixelShader clampPremultipliedShader;  // 15 each channel clamped to 0 … a
    Media::PixelShader saturateShader;            // 16 each channel clamped to 0 … 1
    Media::PixelShader boxShrinkHorizontalShader; // 17 mean of step texels from p.x·step + offset, clamped
                                                  //    columns (int step at 0, int offset at 4)
    Media::PixelShader boxShrinkVerticalShader;   // 18 the same along y
    Media::PixelShader resampleShader;            // 19 area-averaged scaled copy through s0 (float2
                                                  //    inverseRatio at 0)
    Media::PixelShader brightPassShader;          // 20 bright parts (threshold at 0, ratio at 4, limit at 8)
    Media::PixelShader expShader;                 // 21 rgb = e^(saturate(rgb) × base + 1) (base at 0)
    Media::PixelShader logShader;                 // 22 rgb = (ln(rgb) − 1) × baseInverse (at 0)
    Media::PixelShader wipeMaskShader;            // 23 alpha mask from t0 through s0 at TEXCOORD (limitMin at
                                                  //    0, limitMax at 4, float2 scale at 8)
    Media::PixelShader blendModeShader;           // 24 t0 in blend mode against t1 (int blend at 0, alpha at 4)
    Media::PixelShader blendModeOffsetShader;     // 25 the same, t0 read at p + offset (int2 at 8)
    // The clipping scope's passes. The combine writes t0[p] (the snapshot)
    // with t1[p].a (the mask) as second output, for blend state 5, so the
    // target becomes snapshot (1 − mask a) + target · mask a. The tint is
    // the premultiplied colour × t0[p].a (float4 colour at 0, its own buffer
    // at b0), drawn with blend state 0.
    Media::PixelShader clippingCombineShader;
    Media::PixelShader clippingTintShader;
    // A packed YUY2 upload (one texel per pair of pixels: Y0, U, Y1, V)
    // converted as yuvToRgbShader converts its expanded form (U, Y, V), in
    // one pass (constants as 0).
    Media::PixelShader yuy2ToRgbShader;
    // The script pixel reads' division by alpha into an 8-bit target: (rgb ÷
    // a, a) clamped to 0 … 1; where a is 0, 1 for a positive channel, else 0.
    Media::PixelShader unpremultiplyReadShader;

    // 2. The quad set: each list four vertices in strip order covering the
    // target, (−1, −1), (1, −1), (−1, 1), (1, 1); the second with (u, v) =
    // (0, 1), (1, 1), (0, 0), (1, 0), alpha 1 and reserved 0.
    Media::VertexShader positionVertexShader;
    Media::VertexShader positionUvVertexShader;
    Media::VertexBufferCommon quadPositionList;
    Media::VertexBufferCommon quadPositionUvList;

    // 3. The shared 16-byte constant buffer and its CPU-side contents. Every
    // image pass but 0 and 1 finds room for its constants in it.
    Media::ConstantBufferCommon constantBuffer;
    SharedConstants constants;

    // 4. The object set. Vertex shaders 1 and 4 run the code of 0 and 3. The
    // vertex lists bind the pairs (vertex, pixel) 0/0, 1/1, 2/2 (textured)
    // and 3/5, 4/6, 5/7 (coloured); pixel 3 with vertex 6 is the lighting
    // pass, pixel 4 the resolve of the translucent layer. Pixel shaders 1, 2,
    // 6 and 7 keep the depth buffer (u1) and the translucent layer (u2, u3;
    // u4, u5 the normals of 2 and 7) in primitive order.
    std::array<Media::PixelShader, 8> objectPixelShader;
    // Pixel shaders 0, 1, 2, 5, 6 and 7 for blend mode 0 alone: the same
    // colours, without the other modes' code, which a software rasteriser
    // runs for every pixel whatever the mode (3 and 4 have no blend modes
    // and stay empty). Draws take them through pixelShaderForDraw.
    std::array<Media::PixelShader, 8> objectPixelShaderWithoutBlendModes;
    std::array<Media::VertexShader, 7> objectVertexShader;
    // The shared single-quad strips of 28- and 40-byte records; their GPU
    // buffers are made at their first upload.
    Media::VertexBuffer<Media::XYZ_UV> objectStripList{4, Media::VertexBufferCommon::TriangleStrip};
    Media::VertexBuffer<Media::XYZ_UV_NORM> objectNormalStripList{4, Media::VertexBufferCommon::TriangleStrip};
    // The 160-byte object constant buffer and its CPU-side contents.
    Media::ConstantBufferCommon objectConstantBuffer;
    Media::ObjectConstant objectConstant{};

    // 5. Compute shaders, each dispatch of (1, 1, 1) changing one pixel of u0
    // (constants "constant0", 32 bytes).
    Media::ComputeShader putPixelShader;      // color at pos (float4 color at 0, int2 pos at 16, blend at 24)
    Media::ComputeShader copyPixelShader;     // u0 at srcPos to dstPos (int2 dstPos at 0, srcPos at 8, blend at 16)
    Media::ComputeShader copyPixelFromShader; // u1 at srcPos to u0 at dstPos (as 1)
    // Their 32-byte constant buffer; its owner uploads the record, binds it
    // at b0 of the compute stage and dispatches.
    Media::ConstantBufferCommon pixelConstantBuffer;

private:
    void load(const CodeSource& source);

    // The blend mode of the object constants as last uploaded; -1 before.
    std::int32_t uploadedObjectBlend_ = -1;
    // withFixedConstants's programs by shader and constant bytes; null where
    // the constants could not be written in.
    std::map<std::pair<const Media::PixelShader*, std::vector<std::byte>>, std::unique_ptr<Media::PixelShader>>
        fixedConstantShaders_;
};

} // namespace Shader
