#include "shader/ShaderList.h"

#include "shader/BuiltInShader.h"
#include "system/Exception.h"

namespace Shader {
namespace {

const BuiltInShader& code(const char* name) {
    const BuiltInShader* shader = findBuiltInShader(name);
    if (!shader)
        throw System::makeException("Shader::ShaderList::ShaderList", "built-in shader missing.", name);
    return *shader;
}

void load(Media::PixelShader& shader, const char* name) {
    const BuiltInShader& compiled = code(name);
    shader.loadFromMemory(compiled.glsl, compiled.inputSemantics);
}

void load(Media::VertexShader& shader, const char* name) {
    const BuiltInShader& compiled = code(name);
    shader.loadFromMemory(compiled.glsl, compiled.inputSemantics, compiled.inputComponents);
}

}  // namespace

ShaderList::ShaderList()
    : quadPositionList(4, 12, Media::VertexBufferCommon::TriangleStrip),
      quadPositionUvList(4, sizeof(Media::XYZ_UV), Media::VertexBufferCommon::TriangleStrip) {
    const float positions[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    quadPositionList.createBuffer(positions);
    const Media::XYZ_UV positionsUv[4] = {
        {-1, -1, 0, 0, 1, 1, 0},
        {1, -1, 0, 1, 1, 1, 0},
        {-1, 1, 0, 0, 0, 1, 0},
        {1, 1, 0, 1, 0, 1, 0},
    };
    quadPositionUvList.createBuffer(positionsUv);

    load(copyShader, "copyShader");
    load(fillWhiteShader, "fillWhiteShader");
    load(copyTwoShader, "copyTwoShader");
    load(sampleShader, "sampleShader");
    load(unpremultiplyShader, "unpremultiplyShader");
    load(opaqueShader, "opaqueShader");
    load(clampPremultipliedShader, "clampPremultipliedShader");
    load(positionVertexShader, "positionVertexShader");
    load(positionUvVertexShader, "positionUvVertexShader");
}

}  // namespace Shader
