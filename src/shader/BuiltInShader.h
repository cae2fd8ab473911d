#pragma once

#include "platform/GpuProgram.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Shader {

// A built-in shader as the build compiled it from its HLSL file: the compiled
// code the shader objects load (Media::PixelShader::loadFromMemory and the
// others), kept as read-only data of the program.
struct BuiltInShader {
    const char* name; // e.g. "fillColorShader"
    Platform::GpuShaderStage stage;
    const std::uint32_t* words; // the code, 4-byte aligned
    std::size_t size;           // bytes

    const void* code() const { return words; }
};

// Every built-in shader, in the order of the build's list.
std::span<const BuiltInShader* const> builtInShaders();

// The built-in shader of that name, or null.
const BuiltInShader* findBuiltInShader(std::string_view name);

} // namespace Shader
