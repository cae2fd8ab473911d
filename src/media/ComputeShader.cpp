#include "media/ComputeShader.h"

#include <stdexcept>

namespace Media {

ComputeShader::ComputeShader() = default;

ComputeShader::~ComputeShader() {
    if (service && service->bound.computeShader == this)
        service->bound.computeShader = nullptr;
}

void ComputeShader::loadFromMemory(const void* code, std::size_t size) {
    // A new program must be bound again even though the object is the same.
    if (service->bound.computeShader == this)
        service->bound.computeShader = nullptr;
    shader.reset();
    try {
        const auto parts = Platform::HlslCompiler::unpackCode(code, size);
        if (parts.stage != Platform::GpuShaderStage::Compute)
            throw std::invalid_argument("the code is no compute shader");
        shader = Platform::GpuProgram::separable(*service->device, Platform::GpuShaderStage::Compute, parts.glsl);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateComputeShader",
                                                     "Media::ComputeShader::loadFromMemory", error);
    }
}

void ComputeShader::compile(const char* sourceName, const char* source, const char* entryPoint) {
    const CompiledCode code = compileFromMemory(sourceName, source, entryPoint, "cs_5_0");
    loadFromMemory(code.data(), code.size());
}

void ComputeShader::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    Direct3DService::Lock lock(*service->device);
    service->bindComputeShader(this);
    service->context->dispatch(x, y, z);
}

}  // namespace Media
