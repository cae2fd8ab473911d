#include "media/ComputeShader.h"

#include <stdexcept>

namespace Media {

ComputeShader::ComputeShader() = default;

ComputeShader::~ComputeShader()
{
    if (service && service->bound.computeShader == this)
        service->bound.computeShader = nullptr;
}

void ComputeShader::loadFromMemory(const void* code, std::size_t size)
{
    // A new program must be bound again even though the object is the same.
    if (service->bound.computeShader == this)
        service->bound.computeShader = nullptr;
    shader.reset();
    shader = service->makeProgram(code, size, Platform::GpuShaderStage::Compute, "Direct3D.device->CreateComputeShader",
                                  "Media::ComputeShader::loadFromMemory");
}

void ComputeShader::compile(const char* sourceName, const char* source, const char* entryPoint,
                            const ShaderCompileOptions& choice)
{
    const CompiledCode code = compileFromMemory(sourceName, source, entryPoint, "cs_5_0", choice);
    loadFromMemory(code.data(), code.size());
}

void ComputeShader::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // An empty count runs nothing; a count beyond the device's limit would
    // leave a GL error for the next call to report: both dispatch nothing.
    const auto& limit = service->device->capabilities().maxComputeGroupCount;
    const std::uint32_t counts[3] = {x, y, z};
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (counts[axis] == 0 || counts[axis] > static_cast<std::uint32_t>(limit[axis]))
            return;
    Direct3DService::Lock lock(*service->device);
    service->bindComputeShader(this);
    service->context->dispatch(x, y, z);
}

} // namespace Media
