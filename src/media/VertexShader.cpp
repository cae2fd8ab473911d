/*
 * Turns compiled vertex shader code into a GPU program plus the description of the records it
 * reads. Loading creates the program first, then reflects the same code and walks its inputs,
 * mapping each one's mask and type to a format number and that number to a component count and GPU
 * type. The service's bound-shader pointer is shared state: it is cleared whenever this object's
 * program or layout changes, or the object dies, so that a stale binding is not taken for current.
 */
#include "media/VertexShader.h"

#include "media/ResultCode.h"
#include "media/ShaderCompile.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

namespace Media {
namespace {

bool semanticStartsWith(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    // The comparison ignores case and looks only at the prefix, so "position" and "POSITIONT" both
    // match "POSITION". The unsigned char casts matter because toupper is undefined for negative
    // values other than EOF.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Values per record and their type for an element format.
struct AttributeFormat {
    int components;
    Platform::GpuVertexType type;
};

AttributeFormat attributeFormat(std::uint32_t format)
{
    using Platform::GpuVertexType;
    switch (format) {
    case 42:
        return {1, GpuVertexType::UInt};
    case 43:
        return {1, GpuVertexType::SInt};
    case 41:
        return {1, GpuVertexType::Float};
    case 17:
        return {2, GpuVertexType::UInt};
    case 18:
        return {2, GpuVertexType::SInt};
    case 16:
        return {2, GpuVertexType::Float};
    case 7:
        return {3, GpuVertexType::UInt};
    case 8:
        return {3, GpuVertexType::SInt};
    case 6:
        return {3, GpuVertexType::Float};
    case 3:
        return {4, GpuVertexType::UInt};
    case 4:
        return {4, GpuVertexType::SInt};
    case 2:
        return {4, GpuVertexType::Float};
    // Format 0, which elementFormat returns for an unusable input, ends up here; zero components
    // is what createInputLayout tests for.
    default:
        return {0, GpuVertexType::Float};
    }
}

} // namespace

VertexShader::VertexShader() : service(Direct3DService::current()) {}

VertexShader::~VertexShader()
{
    // Otherwise the cache would keep a dangling pointer, and a later shader allocated at the same
    // address would compare equal to it.
    if (service && service->bound.vertexShader == this)
        service->bound.vertexShader = nullptr;
}

void VertexShader::loadFromMemory(const void* code, std::size_t size)
{
    // A new program must be bound again even though the object is the same.
    if (service->bound.vertexShader == this)
        service->bound.vertexShader = nullptr;
    // Released before the new program is made, so if makeProgram throws, isLoaded reports false.
    shader.reset();
    shader = service->makeProgram(code, size, Platform::GpuShaderStage::Vertex, "Direct3D.device->CreateVertexShader",
                                  "Media::VertexShader::loadFromMemory");
    createInputLayout(code, size);
}

std::uint32_t VertexShader::elementFormat(unsigned mask, unsigned componentType, const std::string& semanticName)
{
    // Rows: uint, int, float.
    static constexpr std::uint32_t formats[4][3] = {
        {42, 43, 41}, // one component
        {17, 18, 16}, // two
        {7, 8, 6},    // three
        {3, 4, 2},    // four
    };
    if (componentType < 1 || componentType > 3 || mask == 0 || mask > 15)
        return 0;
    // The highest set bit picks the row, so a mask with gaps counts them: mask 5 (x and z) gives
    // three components.
    int row = mask == 1 ? 0 : mask <= 3 ? 1 : mask <= 7 ? 2 : 3;
    if (row == 3 && (semanticStartsWith(semanticName, "POSITION") || semanticStartsWith(semanticName, "NORMAL")))
        row = 2;
    return formats[row][componentType - 1];
}

void VertexShader::createInputLayout(const void* code, std::size_t size)
{
    const ShaderReflection reflection = ShaderCompile::getShaderReflection(code, size);
    // Built in a local and moved into the member only after the loop, so a throw leaves the
    // previous inputLayout untouched.
    InputLayout layout;
    for (const auto& input : reflection.inputs) {
        // System values (the vertex index and the like) come from no record.
        if (input.systemValue)
            continue;
        const std::uint32_t format =
            elementFormat(input.mask, static_cast<unsigned>(input.componentType), input.semanticName);
        const AttributeFormat attribute = attributeFormat(format);
        if (attribute.components == 0) {
            System::Log::warn("Media::VertexShader::createInputLayout", "input %s has no element format",
                              input.semantic.c_str());
            throw System::makeHResultException("Direct3D.device->CreateInputLayout",
                                               "Media::VertexShader::createInputLayout", resultInvalidArgument);
        }
        // recordSize still holds the bytes before this element, which makes it the offset. A float
        // input with mask 7 followed by one with mask 3 gets offsets 0 and 12, and recordSize ends
        // at 20.
        layout.elements.push_back({input.semanticName, input.semanticIndex, format, 0, layout.recordSize, false, 0});
        layout.attributes.push_back({input.location, attribute.components, layout.recordSize, attribute.type});
        layout.recordSize += static_cast<std::uint32_t>(attribute.components) * 4;
    }
    inputLayout = std::move(layout);
    // The bound layout is the old one.
    if (service && service->bound.vertexShader == this)
        service->bound.vertexShader = nullptr;
}

} // namespace Media
