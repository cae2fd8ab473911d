#include "media/ShaderCompile.h"

#include "media/ResultCode.h"
#include "system/Exception.h"

#include <cstring>
#include <string>
#include <utility>

namespace Media {

CompiledCode ShaderCompile::compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                              const char* target, const ShaderCompileOptions& choice)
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
    if (choice.workingFolderIncludes)
        options.includeDirectories = {"."};
    if (choice.imagesInWorkingFormat)
        for (int imageRegister = 0; imageRegister < 32; ++imageRegister)
            options.imageFormatsByRegister.emplace_back(imageRegister, options.imageFormat);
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
    if (!choice.imagesInWorkingFormat)
        return std::move(result.code);
    // Images typed by register are not marked as working-format images by the
    // compiler; mark them, so that a device with another working format
    // declares them in its own.
    auto parts = Platform::HlslCompiler::unpackCode(result.code.data(), result.code.size());
    for (const auto& binding : result.bindings)
        if (binding.kind == Platform::HlslResourceBinding::Kind::Image && binding.hlslRegister >= 0 &&
            binding.hlslRegister < 32)
            parts.workingFormatImages |= 1u << binding.hlslRegister;
    return Platform::HlslCompiler::packCode(parts.stage, parts.spirv, parts.glsl, parts.workingFormatImages);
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
