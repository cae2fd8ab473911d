#include "media/ComputeShader.h"

#include "media/ShaderCompile.h"

namespace Media {

ComputeShader::ComputeShader() : service(Direct3DService::current()) {}

ComputeShader::~ComputeShader() {
    if (service && service->bound.computeShader == this)
        service->bound.computeShader = nullptr;
}

void ComputeShader::loadFromMemory(std::string_view glsl) {
    // A new program must be bound again even though the object is the same.
    if (service->bound.computeShader == this)
        service->bound.computeShader = nullptr;
    shader.reset();
    try {
        shader = Platform::GpuProgram::separable(*service->device, Platform::GpuShaderStage::Compute, glsl);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateComputeShader",
                                                     "Media::ComputeShader::loadFromMemory", error);
    }
}

void ComputeShader::compile(const char* sourceName, const char* source, const char* entryPoint) {
    loadFromMemory(ShaderCompile::compileFromMemory(sourceName, source, entryPoint, "cs_5_0").glsl);
}

void ComputeShader::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    Direct3DService::Lock lock(*service->device);
    service->bindComputeShader(this);
    service->context->dispatch(x, y, z);
}

}  // namespace Media
