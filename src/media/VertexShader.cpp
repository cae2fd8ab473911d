#include "media/VertexShader.h"

#include "system/Exception.h"

#include <string>

namespace Media {

VertexShader::VertexShader() : service(Direct3DService::current()) {}

VertexShader::~VertexShader() {
    if (service && service->bound.vertexShader == this)
        service->bound.vertexShader = nullptr;
}

void VertexShader::loadFromMemory(std::string_view glsl, std::string_view inputSemantics,
                                  std::string_view inputComponents) {
    std::vector<Platform::GpuVertexElement> layout;
    std::uint32_t offset = 0;
    std::size_t index = 0;
    int location = 0;
    while (!inputSemantics.empty()) {
        auto end = inputSemantics.find(' ');
        std::string_view semantic = inputSemantics.substr(0, end);
        inputSemantics = end == std::string_view::npos ? std::string_view() : inputSemantics.substr(end + 1);
        int components = index < inputComponents.size() ? inputComponents[index] - '0' : 4;
        ++index;
        // System values (vertex index and the like) come from no record.
        if (semantic.substr(0, 3) == "SV_")
            continue;
        if (components == 4 && (semantic.substr(0, 8) == "POSITION" || semantic.substr(0, 6) == "NORMAL"))
            components = 3;
        layout.push_back({location++, components, offset});
        offset += static_cast<std::uint32_t>(components) * 4;
    }
    // A new program must be bound again even though the object is the same.
    if (service->bound.vertexShader == this)
        service->bound.vertexShader = nullptr;
    shader.reset();
    try {
        shader = Platform::GpuProgram::separable(*service->device, Platform::GpuShaderStage::Vertex, glsl);
    } catch (const std::exception& error) {
        throw Direct3DService::makePlatformException("Direct3D.device->CreateVertexShader",
                                                     "Media::VertexShader::loadFromMemory", error);
    }
    inputLayout = std::move(layout);
    recordSize = offset;
}

}  // namespace Media
