#pragma once

// Compiling HLSL text at run time (script shaders and the like) into the GLSL
// the device runs. Built-in shaders are compiled by the build instead.

#include "platform/HlslCompiler.h"

namespace Media {

class ShaderCompile {
public:
    // target: "vs_5_0", "ps_5_0" or "cs_5_0". Throws the message exception
    // "D3DCompile() failed" with the compiler's messages as note when the text
    // does not compile or compiles with warnings.
    static Platform::HlslCompileResult compileFromMemory(const char* sourceName, const char* source,
                                                         const char* entryPoint, const char* target);
};

}  // namespace Media
