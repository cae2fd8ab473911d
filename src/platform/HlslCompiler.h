#pragma once

#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

struct HlslCompileOptions {
    // Name of the source in messages ("<name>:<line>: ...").
    std::string sourceName = "shader";
    // Folders searched for #include "..." after the including file's own
    // folder (files only; text compiled from memory has no folder).
    std::vector<std::string> includeDirectories;
    // Format of RWTexture2D<float4> images, which the front end types as
    // rgba32f; the image must be bound with the texture's own format.
    GpuFormat imageFormat = GpuFormat::Rgba16F;
    // Formats for single u registers, overriding imageFormat and the front
    // end's choice for other element types.
    std::vector<std::pair<int, GpuFormat>> imageFormatsByRegister;
};

// Shader storage binding of StructuredBuffer t0; RWStructuredBuffer u<n> is
// at binding n, so the two kinds do not meet in GL's one namespace.
constexpr int readOnlyStorageBufferBase = 16;

// One resource of the compiled shader, by its HLSL register.
struct HlslResourceBinding {
    enum class Kind {
        ConstantBuffer,  // b: flattened into the vec4 array glslName
        Texture,         // t (with sampler s, or none): the sampler uniform glslName at texture unit glBinding
        Image,           // u: image unit glBinding
        StorageBuffer,   // u: RWStructuredBuffer at shader storage binding glBinding = register
        ReadOnlyStorageBuffer,  // t: StructuredBuffer at shader storage binding readOnlyStorageBufferBase + register
    };
    Kind kind = Kind::ConstantBuffer;
    int hlslRegister = 0;
    int samplerRegister = -1;  // Texture only; -1 when read without a sampler
    int glBinding = 0;
    std::size_t byteSize = 0;  // ConstantBuffer only
    std::string glslName;
    // The name in the HLSL: the cbuffer's name ("$Global" for the buffer the
    // compiler makes of global variables), the texture's, the image's.
    std::string hlslName;
};

// A stage input (vertex attributes, pixel-shader inputs) as the HLSL declares it.
struct HlslStageInput {
    std::string semantic;  // upper case, e.g. "SV_POSITION", "TEXCOORD0"
    int location = -1;     // -1 for system values
    int components = 0;
};

struct HlslCompileResult {
    bool succeeded = false;
    // Errors and warnings of every step, one per line, with source name and
    // line ("ERROR: shader:3: 'x' : undeclared identifier"). Empty when clean.
    std::string messages;
    bool hasWarnings = false;
    std::string glsl;  // GLSL 4.50 for GpuProgram
    std::vector<std::uint32_t> spirv;
    std::vector<HlslResourceBinding> bindings;
    std::vector<HlslStageInput> inputs;  // in location order, system values first
    std::vector<std::string> includedFiles;  // paths of the files #include brought in
};

// HLSL → SPIR-V (glslang) → GLSL 4.50 (SPIRV-Cross), the same code for the
// built-in shaders at build time and for script shaders at run time. The GLSL
// keeps D3D's conventions under the device's upper-left clip origin:
// SV_Position.y of row 0 is 0.5, constant buffers keep their HLSL byte layout,
// and integer % and fmod truncate toward zero as in HLSL.
// Safe to call from any thread; never throws for bad shader text.
class HlslCompiler {
public:
    static HlslCompileResult compile(std::string_view source, std::string_view entryPoint,
                                     GpuShaderStage stage, const HlslCompileOptions& options = {});
};

}  // namespace Platform
