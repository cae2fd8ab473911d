#pragma once

// A compute shader, bound through the service's bound-state cache when it
// runs. Images and constants are the caller's business.

#include "media/Direct3DService.h"

#include <memory>
#include <string_view>

namespace Media {

class ComputeShader {
public:
    ComputeShader();
    // Leaves the service's bound-state cache when it is the bound shader.
    ~ComputeShader();
    ComputeShader(const ComputeShader&) = delete;
    ComputeShader& operator=(const ComputeShader&) = delete;

    void loadFromMemory(std::string_view glsl);
    // Compiles HLSL text; RWTexture2D images take the working format.
    void compile(const char* sourceName, const char* source, const char* entryPoint);
    // Runs x × y × z thread groups; their image writes are visible after.
    void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z);

    Direct3DService* service;
    std::unique_ptr<Platform::GpuProgram> shader;
};

}  // namespace Media
