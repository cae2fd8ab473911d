#pragma once

// A compute shader, bound through the service's bound-state cache when it
// runs. Images (unordered-access views) and constant buffers are the
// caller's business.

#include "media/Direct3DService.h"
#include "media/ShaderBase.h"
#include "media/ShaderCompile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Media {

class ComputeShader : public ShaderBase, private ShaderCompile {
public:
    ComputeShader();
    // Leaves the service's bound-state cache when it is the bound shader.
    ~ComputeShader() override;

    // Creates the shader from compiled code, replacing any earlier one. Code
    // of another stage or unusable GLSL throws the
    // "Direct3D.device->CreateComputeShader" exception.
    void loadFromMemory(const void* code, std::size_t size);
    // compileFromMemory with target "cs_5_0", then loadFromMemory.
    // RWTexture2D images take the working format.
    void compile(const char* sourceName, const char* source, const char* entryPoint,
                 const ShaderCompileOptions& choice = {});
    // Runs x × y × z thread groups; their image writes are visible after.
    // A count of 0 or beyond the device's limit runs nothing.
    void dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z);

    std::unique_ptr<Platform::GpuProgram> shader;
};

} // namespace Media
