#pragma once

// The GL side of a compiled module (inside the platform layer only): storage
// images declared in the formats of the textures they are bound to, and the
// translation to GLSL 4.50 by SPIRV-Cross with the bindings GL needs.

#include "platform/GpuTexture.h"
#include "platform/HlslCompiler.h"

#include <cstdint>
#include <vector>

namespace Platform::Internal {

class SpirvEditor;

// The front end types RWTexture2D<float4> as rgba32f. Each storage image is
// declared in the format of the texture it will be bound to (GL leaves image
// accesses undefined when the two differ): the one named for its register,
// else for float4 images the working format. Returns the registers of the
// images in the working format, one bit each.
std::uint32_t setStorageImageFormats(SpirvEditor& editor, const HlslCompileOptions& options);

// Declares the images of the registers in workingFormatImages (one bit each)
// in the format; true when any of them had another.
bool declareWorkingFormatImages(SpirvEditor& editor, std::uint32_t workingFormatImages, GpuFormat format);

// Translates the module to GLSL 4.50 into result.glsl and lists its resource
// bindings in result.bindings; on failure the messages say why and the
// result is false.
bool translateToGlsl(const std::vector<std::uint32_t>& spirv, GpuShaderStage stage, HlslCompileResult& result);

} // namespace Platform::Internal
