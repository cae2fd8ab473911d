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

class ShaderCompile {
public:
    // target: "vs_5_0", "ps_5_0" or "cs_5_0". Compiles strictly: text that
    // does not compile, compiles with warnings, or names another target
    // throws the message exception "D3DCompile() failed" with the compiler's
    // messages as note; a failure without messages throws the "D3DCompile"
    // HRESULT exception.
    static CompiledCode compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                          const char* target);

    // The input signature and constant buffers of compiled code. Throws the
    // "D3DReflect" HRESULT exception for bytes that are no compiled code.
    static ShaderReflection getShaderReflection(const void* code, std::size_t size);
};

} // namespace Media
