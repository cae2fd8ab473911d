#include "media/ShaderCompile.h"

#include "media/ResultCode.h"
#include "system/Exception.h"

#include <cstring>
#include <string>
#include <utility>

namespace Media {

CompiledCode ShaderCompile::compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                              const char* target)
{
    constexpr const char* place = "Media::ShaderCompile::compileFromMemory";
    const std::string targetName = target ? target : "";
    Platform::GpuShaderStage stage;
    if (targetName == "ps_5_0")
        stage = Platform::GpuShaderStage::Pixel;
    else if (targetName == "vs_5_0")
        stage = Platform::GpuShaderStage::Vertex;
    else if (targetName == "cs_5_0")
        stage = Platform::GpuShaderStage::Compute;
    else
        throw System::makeException(place, "D3DCompile() failed",
                                    ("error: invalid target '" + targetName + "'").c_str());

    Platform::HlslCompileOptions options;
    options.sourceName = sourceName ? sourceName : "";
    // As the standard include handler does: #include "file" is looked for
    // beside the including file, and from text in memory in the working folder.
    options.includeDirectories = {"."};
    auto result = Platform::HlslCompiler::compile(source ? source : "", entryPoint ? entryPoint : "", stage, options);
    // Warnings count as errors, as with the strict compiler flags.
    if (!result.succeeded || result.hasWarnings) {
        std::string messages = result.messages;
        while (!messages.empty() && messages.back() == '\n')
            messages.pop_back();
        if (messages.empty())
            throw System::makeHResultException("D3DCompile", place, resultFail);
        throw System::makeException(place, "D3DCompile() failed", messages.c_str());
    }
    return std::move(result.code);
}

ShaderReflection ShaderCompile::getShaderReflection(const void* code, std::size_t size)
{
    try {
        const auto parts = Platform::HlslCompiler::unpackCode(code, size);
        return Platform::HlslCompiler::reflect(parts.spirv);
    } catch (const std::invalid_argument&) {
        throw System::makeHResultException("D3DReflect", "Media::ShaderCompile::getShaderReflection",
                                           resultInvalidArgument);
    }
}

} // namespace Media
