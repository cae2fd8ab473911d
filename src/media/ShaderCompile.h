#pragma once

// Compiling HLSL text into shader code, and reading what compiled code
// declares. Built-in shaders are compiled by the build with the same
// pipeline; script shaders are compiled here at run time.
//
// Compiled code is one block of bytes holding the shader's SPIR-V, which
// reflection reads (input signature, constant buffers), and the GLSL the
// device runs. It is what the shader objects' loadFromMemory takes.

#include "platform/HlslCompiler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Media {

using CompiledCode = std::vector<std::uint8_t>;
using ShaderReflection = Platform::HlslReflection;

// Choices of one compile. The defaults are those of the built-in shaders.
struct ShaderCompileOptions {
    // #include "file" is looked for beside the including file (the folder of
    // the source name for the text itself), then in the working folder.
    // Off: beside the including file only, as for a script's shader blocks,
    // whose includes belong to the script's folder.
    bool workingFolderIncludes = true;
    // Every image (u register) declared in the working format whatever
    // element type the HLSL gives it, so that RWTexture2D<float> binds to a
    // work texture or frame as RWTexture2D<float4> does.
    bool imagesInWorkingFormat = false;
};

class ShaderCompile {
public:
    // target: "vs_5_0", "ps_5_0" or "cs_5_0". Compiles strictly: text that
    // does not compile, compiles with warnings, or names another target
    // throws the message exception "D3DCompile() failed" with the compiler's
    // messages as note; a failure without messages throws the "D3DCompile"
    // HRESULT exception.
    static CompiledCode compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                          const char* target, const ShaderCompileOptions& choice = {});

    // The input signature and constant buffers of compiled code. Throws the
    // "D3DReflect" HRESULT exception for bytes that are no compiled code.
    static ShaderReflection getShaderReflection(const void* code, std::size_t size);
};

} // namespace Media
