#pragma once

// A vertex shader with its input layout. The layout follows the shader's
// inputs in order, each element directly after the previous one in the
// record: "POSITION" and "NORMAL" take three floats (a fourth component is
// supplied as 1), every other input as many floats as it declares.

#include "media/Direct3DService.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Media {

class VertexShader {
public:
    VertexShader();
    // Leaves the service's bound-state cache when it is the bound shader.
    ~VertexShader();
    VertexShader(const VertexShader&) = delete;
    VertexShader& operator=(const VertexShader&) = delete;

    // GLSL of the vertex stage, the semantics of its inputs in location order
    // (space-separated) and their component counts (one digit each).
    void loadFromMemory(std::string_view glsl, std::string_view inputSemantics, std::string_view inputComponents);

    bool isLoaded() const { return shader != nullptr; }

    Direct3DService* service;
    std::unique_ptr<Platform::GpuProgram> shader;
    std::vector<Platform::GpuVertexElement> inputLayout;
    std::uint32_t recordSize = 0;  // bytes the layout reads from each record
};

}  // namespace Media
