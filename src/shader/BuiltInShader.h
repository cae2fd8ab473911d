#pragma once

#include "platform/GpuProgram.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace Shader {

// A built-in shader as the build compiled it from its HLSL file.
struct BuiltInShader {
    const char* name;              // e.g. "fillColorShader"
    Platform::GpuShaderStage stage;
    const char* glsl;              // GLSL 4.50 for Platform::GpuProgram
    // The stage inputs in location order, system values first, separated by
    // spaces (e.g. "SV_POSITION TEXCOORD0"); empty when there are none.
    const char* inputSemantics;
    // The component count of each of those inputs, one digit per input in the
    // same order (e.g. "42"); empty when there are none.
    const char* inputComponents;
};

// Every built-in shader, in the order of the build's list.
std::span<const BuiltInShader* const> builtInShaders();

// The built-in shader of that name, or null.
const BuiltInShader* findBuiltInShader(std::string_view name);

}  // namespace Shader
