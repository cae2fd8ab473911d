/*
 * Loads every shader of the program by name and owns the quad vertex buffers and constant buffers
 * they are drawn with. Construction makes the buffers first and then pulls each shader's code from
 * a source function. While drawing, callers edit the constants in memory and upload them. The
 * object upload also records the blend mode, from which pixelShaderForDraw picks a shorter shader.
 * For two colour conversions, withFixedConstants builds and caches variants with the constants
 * written into the code.
 */
#include "shader/ShaderList.h"

#include "media/Direct3DService.h"
#include "platform/GpuContext.h"
#include "platform/HlslCompiler.h"
#include "system/Exception.h"

#include <exception>
#include <string>

namespace Shader {
namespace {

// The default code source. It throws on an unknown name instead of returning null, since
// loadShader uses the result unchecked; one missing shader therefore stops the construction of the
// list.
const BuiltInShader& builtInCode(const char* name)
{
    const BuiltInShader* shader = findBuiltInShader(name);
    if (!shader)
        throw System::makeException("Shader::ShaderList::ShaderList", "built-in shader missing.", name);
    return *shader;
}

template <typename ShaderObject>
void loadShader(ShaderObject& shader, const ShaderList::CodeSource& source, const char* name)
{
    const BuiltInShader& compiled = source(name);
    shader.loadFromMemory(compiled.code(), compiled.size);
}

} // namespace

ShaderList::ShaderList() : ShaderList(CodeSource(&builtInCode)) {}

ShaderList::ShaderList(const CodeSource& source)
    : quadPositionList(4, 12, Media::VertexBufferCommon::TriangleStrip),
      quadPositionUvList(4, sizeof(Media::XYZ_UV), Media::VertexBufferCommon::TriangleStrip)
{
    // The members are constructed (no GPU object yet); now the quad's vertex
    // buffers, the shared constant buffer, then the code of every shader.
    const float positions[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    // A strip of four corners: the first three make one triangle and the last three the other,
    // covering −1 to 1 in x and y. Each vertex is three floats, the 12 bytes given to the
    // constructor above.
    quadPositionList.create(positions, 4, sizeof positions[0]);
    const Media::XYZ_UV positionsUv[4] = {
        {-1, -1, 0, 0, 1, 1, 0},
        {1, -1, 0, 1, 1, 1, 0},
        {-1, 1, 0, 0, 0, 1, 0},
        {1, 1, 0, 1, 0, 1, 0},
    };
    // v runs against y, from 1 at y = −1 to 0 at y = 1, because Direct3D counts texture rows from
    // the top.
    quadPositionUvList.create(positionsUv, 4, sizeof positionsUv[0]);
    // Null data reserves the size only; the contents come with the first upload.
    constantBuffer.create(nullptr, sizeof constants.words);
    objectConstantBuffer.create(nullptr, sizeof objectConstant);
    // 32 bytes are two registers of four floats; Direct3D takes constant buffer sizes in multiples
    // of 16.
    pixelConstantBuffer.create(nullptr, 32);
    load(source);
}

void ShaderList::load(const CodeSource& source)
{
    // The object set: the pairs the vertex lists bind, then the lighting
    // pass and the resolve.
    loadShader(objectVertexShader[0], source, "objectVertexShader0");
    loadShader(objectPixelShader[0], source, "objectPixelShader0");
    // Slot 1 takes the same vertex code as slot 0, and slot 4 below the same as slot 3; those
    // pairs differ in their pixel shader.
    loadShader(objectVertexShader[1], source, "objectVertexShader0");
    loadShader(objectPixelShader[1], source, "objectPixelShader1");
    loadShader(objectVertexShader[2], source, "objectVertexShader2");
    loadShader(objectPixelShader[2], source, "objectPixelShader2");
    loadShader(objectVertexShader[3], source, "objectVertexShader3");
    // From here the indices of a pair no longer match: vertex shader 3 is loaded with pixel shader
    // 5, 4 with 6 and 5 with 7.
    loadShader(objectPixelShader[5], source, "objectPixelShader5");
    loadShader(objectVertexShader[4], source, "objectVertexShader3");
    loadShader(objectPixelShader[6], source, "objectPixelShader6");
    loadShader(objectVertexShader[5], source, "objectVertexShader5");
    loadShader(objectPixelShader[7], source, "objectPixelShader7");
    loadShader(objectPixelShader[3], source, "objectPixelShader3");
    loadShader(objectVertexShader[6], source, "objectVertexShader6");
    loadShader(objectPixelShader[4], source, "objectPixelShader4");

    // Image passes 0 to 25.
    loadShader(yuvToRgbShader, source, "yuvToRgbShader");
    loadShader(rgbToYuvShader, source, "rgbToYuvShader");
    loadShader(copyShader, source, "copyShader");
    loadShader(fillColorShader, source, "fillColorShader");
    loadShader(fillWhiteShader, source, "fillWhiteShader");
    loadShader(copyOffsetShader, source, "copyOffsetShader");
    loadShader(copyOffsetClampShader, source, "copyOffsetClampShader");
    loadShader(copyTwoShader, source, "copyTwoShader");
    loadShader(colorizeAlphaShader, source, "colorizeAlphaShader");
    loadShader(alphaShader, source, "alphaShader");
    loadShader(alphaOffsetShader, source, "alphaOffsetShader");
    loadShader(sampleShader, source, "sampleShader");
    loadShader(premultiplyShader, source, "premultiplyShader");
    loadShader(unpremultiplyShader, source, "unpremultiplyShader");
    loadShader(opaqueShader, source, "opaqueShader");
    loadShader(clampPremultipliedShader, source, "clampPremultipliedShader");
    loadShader(saturateShader, source, "saturateShader");
    loadShader(boxShrinkHorizontalShader, source, "boxShrinkHorizontalShader");
    loadShader(boxShrinkVerticalShader, source, "boxShrinkVerticalShader");
    loadShader(resampleShader, source, "resampleShader");
    loadShader(brightPassShader, source, "brightPassShader");
    loadShader(expShader, source, "expShader");
    loadShader(logShader, source, "logShader");
    loadShader(wipeMaskShader, source, "wipeMaskShader");
    loadShader(blendModeShader, source, "blendModeShader");
    loadShader(blendModeOffsetShader, source, "blendModeOffsetShader");
    loadShader(clippingCombineShader, source, "clippingCombineShader");
    loadShader(clippingTintShader, source, "clippingTintShader");
    loadShader(yuy2ToRgbShader, source, "yuy2ToRgbShader");
    loadShader(unpremultiplyReadShader, source, "unpremultiplyReadShader");

    // The quad set.
    loadShader(positionVertexShader, source, "positionVertexShader");
    loadShader(positionUvVertexShader, source, "positionUvVertexShader");

    // Compute shaders 0 to 2.
    loadShader(putPixelShader, source, "putPixelShader");
    loadShader(copyPixelShader, source, "copyPixelShader");
    loadShader(copyPixelFromShader, source, "copyPixelFromShader");

    // The object pixel shaders for blend mode 0 alone.
    for (std::size_t index : {0u, 1u, 2u, 5u, 6u, 7u})
        loadShader(objectPixelShaderWithoutBlendModes[index], source,
                   ("objectPixelShader" + std::to_string(index) + "WithoutBlendModes").c_str());
}

void ShaderList::uploadConstants()
{
    constantBuffer.update(constants.words);
}

void ShaderList::uploadObjectConstants()
{
    objectConstantBuffer.update(&objectConstant);
    // Keeps the blend mode the GPU buffer now holds. objectConstant may be edited again before the
    // draw, and pixelShaderForDraw must judge by what was uploaded.
    uploadedObjectBlend_ = objectConstant.blend;
    auto& context = *Media::Direct3DService::Get().context;
    // Both stages read the one buffer at slot 0, replacing whatever was bound there.
    context.setConstantBuffer(Platform::GpuShaderStage::Vertex, 0, objectConstantBuffer.buffer.get());
    context.setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, objectConstantBuffer.buffer.get());
}

// Swaps an object pixel shader for its variant without blend modes when the uploaded blend is 0:
// objectPixelShader[5] becomes objectPixelShaderWithoutBlendModes[5]. Null and other shaders come
// back unchanged.
const Media::PixelShader* ShaderList::pixelShaderForDraw(const Media::PixelShader* bound) const
{
    if (!bound || uploadedObjectBlend_ != 0)
        return bound;
    // Shaders are matched by address, so a copy would not be found. Variants 3 and 4 are not
    // loaded, and those shaders are returned as they are.
    for (std::size_t index = 0; index < objectPixelShader.size(); ++index)
        if (bound == &objectPixelShader[index] && objectPixelShaderWithoutBlendModes[index].shader)
            return &objectPixelShaderWithoutBlendModes[index];
    return bound;
}

// Returns a variant of the shader with these constants built in, or the shader itself when there
// is none. Use the reference before the next call, which may empty the cache and destroy the
// variant.
Media::PixelShader& ShaderList::withFixedConstants(Media::PixelShader& shader, std::span<const std::byte> constants)
{
    const char* name = &shader == &yuvToRgbShader    ? "yuvToRgbShader"
                       : &shader == &yuy2ToRgbShader ? "yuy2ToRgbShader"
                                                     : nullptr;
    if (!name)
        return shader;
    // The key holds the exact bytes, so constants differing in a single bit get a variant of their
    // own.
    auto key = std::make_pair(static_cast<const Media::PixelShader*>(&shader),
                              std::vector<std::byte>(constants.begin(), constants.end()));
    auto found = fixedConstantShaders_.find(key);
    if (found == fixedConstantShaders_.end()) {
        // A handful of colour spaces is the common case; a table that keeps
        // changing its transforms starts the set afresh.
        constexpr std::size_t kept = 8;
        // A ninth distinct key drops all eight entries, leaving just the new one.
        if (fixedConstantShaders_.size() >= kept)
            fixedConstantShaders_.clear();
        // Stays null when no variant can be made. The null is cached too, so a failed attempt is
        // not repeated on every draw with the same constants.
        std::unique_ptr<Media::PixelShader> fixed;
        const BuiltInShader& compiled = builtInCode(name);
        auto code = Platform::HlslCompiler::unpackCode(compiled.code(), compiled.size);
        if (auto glsl = Platform::HlslCompiler::glslWithFixedConstants(code.glsl, 0, constants)) {
            // Only the GLSL text changes; stage, SPIR-V and image setting are carried over, so the
            // result loads like any built-in code.
            const auto packed =
                Platform::HlslCompiler::packCode(code.stage, code.spirv, *glsl, code.workingFormatImages);
            fixed = std::make_unique<Media::PixelShader>();
            try {
                fixed->loadFromMemory(packed.data(), packed.size());
            } catch (const std::exception&) {
                // The shader as it is still converts, reading its constants.
                fixed.reset();
            }
        }
        found = fixedConstantShaders_.emplace(std::move(key), std::move(fixed)).first;
    }
    return found->second ? *found->second : shader;
}

} // namespace Shader
