#include "media/ShaderCompile.h"

#include "system/Exception.h"

#include <cstring>
#include <string>

namespace Media {

Platform::HlslCompileResult ShaderCompile::compileFromMemory(const char* sourceName, const char* source,
                                                             const char* entryPoint, const char* target) {
    constexpr const char* place = "Media::ShaderCompile::compileFromMemory";
    Platform::GpuShaderStage stage = Platform::GpuShaderStage::Pixel;
    if (std::strncmp(target, "vs_", 3) == 0)
        stage = Platform::GpuShaderStage::Vertex;
    else if (std::strncmp(target, "cs_", 3) == 0)
        stage = Platform::GpuShaderStage::Compute;
    Platform::HlslCompileOptions options;
    options.sourceName = sourceName ? sourceName : "";
    auto result = Platform::HlslCompiler::compile(source ? source : "", entryPoint ? entryPoint : "", stage, options);
    // Warnings are errors, as the program's shaders are compiled strictly.
    if (!result.succeeded || result.hasWarnings) {
        std::string messages = result.messages;
        while (!messages.empty() && messages.back() == '\n')
            messages.pop_back();
        throw System::makeException(place, "D3DCompile() failed", messages.c_str());
    }
    return result;
}

}  // namespace Media
