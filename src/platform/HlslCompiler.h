#pragma once

#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
    // Format of RWTexture2D<float4> images that no register entry below
    // names, which the front end types as rgba32f: the working format of
    // frames and work textures. An image is declared in the format it is
    // bound with, its texture's own, so the code records these images
    // (workingFormatImages, registers u0 .. u31) and glslForWorkingFormat
    // declares them anew for another working format.
    GpuFormat imageFormat = GpuFormat::Rgba16F;
    // Formats for single u registers, overriding imageFormat and the front
    // end's choice for other element types.
    std::vector<std::pair<int, GpuFormat>> imageFormatsByRegister;
};

// Texture registers t0 .. t15 are texture units 0 .. 15. A texture read
// through a second sampler, or both with and without one, needs a unit of its
// own for the second reading; those units are counted from here up, where no
// register is bound, so a draw never replaces what another register keeps
// bound between passes.
constexpr int textureRegisterCount = 16;

// Shader storage binding of StructuredBuffer t0; RWStructuredBuffer u<n> is
// at binding n, so the two kinds do not meet in GL's one namespace.
constexpr int readOnlyStorageBufferBase = 16;

// One resource of the compiled shader, by its HLSL register.
struct HlslResourceBinding {
    enum class Kind {
        ConstantBuffer,        // b: flattened into the vec4 array glslName
        Texture,               // t (with sampler s, or none): the sampler uniform glslName at texture unit glBinding
        Image,                 // u: image unit glBinding
        StorageBuffer,         // u: RWStructuredBuffer at shader storage binding glBinding = register
        ReadOnlyStorageBuffer, // t: StructuredBuffer at shader storage binding readOnlyStorageBufferBase + register
    };
    Kind kind = Kind::ConstantBuffer;
    int hlslRegister = 0;
    int samplerRegister = -1; // Texture only; -1 when read without a sampler
    int glBinding = 0;
    std::size_t byteSize = 0; // ConstantBuffer only
    std::string glslName;
    // The name in the HLSL: the cbuffer's name ("$Global" for the buffer the
    // compiler makes of global variables), the texture's, the image's.
    std::string hlslName;
};

// Component types of signature parameters, numbered as D3D numbers them.
enum class HlslComponentType {
    Unknown = 0,
    UInt32 = 1, // also bool
    SInt32 = 2,
    Float32 = 3,
};

// A stage input (vertex attributes, pixel-shader inputs) as the HLSL declares
// it: one parameter of the input signature.
struct HlslStageInput {
    std::string semantic;     // upper case as declared, e.g. "SV_POSITION", "TEXCOORD0"
    std::string semanticName; // without the index: "TEXCOORD" (a missing index is 0)
    unsigned semanticIndex = 0;
    int location = -1; // -1 for system values
    int components = 0;
    unsigned mask = 0; // one bit per component from x: 0x1, 0x3, 0x7 or 0xF; 0 for other types
    HlslComponentType componentType = HlslComponentType::Unknown;
    bool systemValue = false; // SV_... read from the pipeline, not from a record
};

// One variable of a constant buffer at its HLSL byte offset.
struct HlslConstantVariable {
    std::string name;
    unsigned offset = 0;
    unsigned size = 0; // bytes the variable occupies, by HLSL packing
};

struct HlslConstantBuffer {
    std::string name; // the cbuffer's name; "$Global" for global variables
    int bufferRegister = 0;
    unsigned size = 0;                           // a multiple of 16
    std::vector<HlslConstantVariable> variables; // in declaration order
};

// What a compiled shader declares, read from its SPIR-V: the input signature
// in declaration order (unused inputs included, as the HLSL declares them)
// and the constant buffers with their HLSL layout.
struct HlslReflection {
    GpuShaderStage stage = GpuShaderStage::Pixel;
    std::vector<HlslStageInput> inputs;
    std::vector<HlslConstantBuffer> constantBuffers;
};

// The parts of a compiled shader's code (HlslCompileResult::code): the
// SPIR-V, which reflection reads, and the GLSL the device runs.
struct HlslShaderCode {
    GpuShaderStage stage = GpuShaderStage::Pixel;
    // Bit n set: image u<n> is in the working format (HlslCompileOptions::imageFormat).
    std::uint32_t workingFormatImages = 0;
    std::vector<std::uint32_t> spirv;
    std::string glsl;
};

struct HlslCompileResult {
    bool succeeded = false;
    // Errors and warnings of every step, one per line, with source name and
    // line ("ERROR: shader:3: 'x' : undeclared identifier"). Empty when clean.
    std::string messages;
    bool hasWarnings = false;
    std::string glsl; // GLSL 4.50 for GpuProgram
    // The final SPIR-V, from which the GLSL was made. Inputs the optimizer
    // removed are declared again, so the module carries the whole input
    // signature.
    std::vector<std::uint32_t> spirv;
    // The compiled code as one block of bytes (packCode of stage, spirv and
    // glsl): what shader objects are loaded from.
    std::vector<std::uint8_t> code;
    std::vector<HlslResourceBinding> bindings;
    // Bit n set: image u<n> took imageFormat, the working format.
    std::uint32_t workingFormatImages = 0;
    std::vector<HlslStageInput> inputs;     // the input signature, in declaration order
    std::vector<std::string> includedFiles; // paths of the files #include brought in
};

// HLSL → SPIR-V (glslang) → GLSL 4.50 (SPIRV-Cross), the same code for the
// built-in shaders at build time and for script shaders at run time. The GLSL
// keeps D3D's conventions under the device's upper-left clip origin:
// SV_Position.y of row 0 is 0.5, constant buffers keep their HLSL byte layout,
// and integer % and fmod truncate toward zero as in HLSL.
// Safe to call from any thread; never throws for bad shader text.
class HlslCompiler {
public:
    static HlslCompileResult compile(std::string_view source, std::string_view entryPoint, GpuShaderStage stage,
                                     const HlslCompileOptions& options = {});

    // Reads the input signature and the constant buffers of a module made by
    // compile. Throws std::invalid_argument when the words are no SPIR-V
    // module with an entry point.
    static HlslReflection reflect(std::span<const std::uint32_t> spirv);

    // One block of bytes holding the stage, the SPIR-V, the GLSL and the
    // working-format images, 4-byte aligned throughout; unpackCode gives the
    // parts back and throws std::invalid_argument for anything packCode did
    // not make.
    static std::vector<std::uint8_t> packCode(GpuShaderStage stage, std::span<const std::uint32_t> spirv,
                                              std::string_view glsl, std::uint32_t workingFormatImages = 0);
    static HlslShaderCode unpackCode(const void* code, std::size_t size);

    // The GLSL of the code with its working-format images declared in the
    // given format: the code's own GLSL when they already are, else its
    // SPIR-V translated again. Throws std::runtime_error when the translation
    // fails.
    static std::string glslForWorkingFormat(const HlslShaderCode& code, GpuFormat workingFormat);

    // The GLSL with the constant buffer at b<bufferRegister> written in: its
    // declaration "uniform vec4 hlsl_cb<register>[n];" becomes a constant
    // array holding the bytes, 32-bit word by word (zeros past their end,
    // bytes past the array ignored). A software rasteriser reads a pixel
    // shader's uniforms again for every pixel, where constants are folded
    // into the code. Nullopt when the GLSL declares no such array.
    static std::optional<std::string> glslWithFixedConstants(std::string_view glsl, int bufferRegister,
                                                             std::span<const std::byte> bytes);
};

} // namespace Platform
