#pragma once

// The built-in shader table: the built-in shaders with the geometry they
// share, made once with the drawing-resource service from the shader code
// the build compiled (src/shader/*.hlsl). Members are reached by name.
//
// So far the table holds the image passes the GPU textures use (copies,
// alpha conversions, the dual-source copy, sampling, white fill) and the
// full-target quad set; the remaining passes, the object shaders, the
// compute shaders and the constant buffers join with the shaders that use
// them.

#include "media/PixelShader.h"
#include "media/VertexBufferCommon.h"
#include "media/VertexShader.h"

namespace Shader {

class ShaderList {
public:
    // Loads every member; the first failing creation throws its exception.
    ShaderList();
    ShaderList(const ShaderList&) = delete;
    ShaderList& operator=(const ShaderList&) = delete;

    // Image passes (SV_Position input unless stated): t0[p] is the texel of
    // t0 at the pixel, 0 outside the texture.
    Media::PixelShader copyShader;                // t0[p]
    Media::PixelShader fillWhiteShader;           // (1, 1, 1, 1)
    Media::PixelShader copyTwoShader;             // SV_Target0 = t0[p], SV_Target1 = t1[p] (dual source)
    Media::PixelShader sampleShader;              // t0 through s0 at TEXCOORD
    Media::PixelShader unpremultiplyShader;       // (rgb ÷ a, a); 0 where a is 0
    Media::PixelShader opaqueShader;              // (rgb, 1)
    Media::PixelShader clampPremultipliedShader;  // each channel clamped to 0 … a

    // The quad set: each list four vertices in strip order covering the
    // target, (−1, −1), (1, −1), (−1, 1), (1, 1); the second with (u, v) =
    // (0, 1), (1, 1), (0, 0), (1, 0), alpha 1 and reserved 0.
    Media::VertexShader positionVertexShader;
    Media::VertexShader positionUvVertexShader;
    Media::VertexBufferCommon quadPositionList;
    Media::VertexBufferCommon quadPositionUvList;
};

}  // namespace Shader
