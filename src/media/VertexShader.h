#pragma once

// A vertex shader with its input layout, made from the shader's input
// signature: each input becomes one element, directly after the previous one
// in the record, its format from the input's component mask and type. A
// four-component "POSITION" or "NORMAL" is fed from three values in the
// record (the fourth is supplied as 1).

#include "media/Direct3DService.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Media {

// One element of an input layout, as D3D describes it. The offset is the
// place the element was appended at.
struct InputElementDesc {
    std::string semanticName;
    std::uint32_t semanticIndex = 0;
    std::uint32_t format = 0; // DXGI number
    std::uint32_t inputSlot = 0;
    std::uint32_t alignedByteOffset = 0;
    bool perInstance = false;
    std::uint32_t instanceDataStepRate = 0;
};

// The layout of the records a vertex shader reads: its elements and the
// vertex attributes they become.
struct InputLayout {
    std::vector<InputElementDesc> elements;
    std::vector<Platform::GpuVertexElement> attributes;
    std::uint32_t recordSize = 0; // bytes the elements take from each record
};

class VertexShader {
public:
    VertexShader();
    // Leaves the service's bound-state cache when it is the bound shader.
    ~VertexShader();
    VertexShader(const VertexShader&) = delete;
    VertexShader& operator=(const VertexShader&) = delete;

    // Creates the shader from compiled code, then its input layout from the
    // same code. Throws "Direct3D.device->CreateVertexShader" for code of
    // another stage or unusable GLSL.
    void loadFromMemory(const void* code, std::size_t size);
    // Throws "Direct3D.device->CreateInputLayout" when an input has no format
    // (a mask above 15 or a type other than 32-bit uint, int or float).
    void createInputLayout(const void* code, std::size_t size);

    // The element format of an input with that mask, component type
    // (D3D's numbering: 1 uint, 2 int, 3 float) and semantic name; 0 for none.
    static std::uint32_t elementFormat(unsigned mask, unsigned componentType, const std::string& semanticName);

    bool isLoaded() const { return shader != nullptr; }

    Direct3DService* service;
    std::unique_ptr<Platform::GpuProgram> shader;
    InputLayout inputLayout;
};

} // namespace Media
