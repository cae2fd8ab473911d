// The built-in shaders the build compiled from src/shader/*.hlsl.

#include "shader/BuiltInShader.h"

#include "platform/GpuDevice.h"
#include "platform/GpuProgram.h"
#include "platform/GpuTexture.h"
#include "platform/HlslCompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Platform;

GpuDevice& device()
{
    static GpuDevice instance;
    return instance;
}

// The vertex shader an object pixel shader is drawn with; the others take
// the full-target quad's outputs.
const char* objectVertexShaderOf(const std::string& pixelShader)
{
    static const std::map<std::string, const char*> pairs = {
        {"objectPixelShader0", "objectVertexShader0"}, {"objectPixelShader1", "objectVertexShader0"},
        {"objectPixelShader2", "objectVertexShader2"}, {"objectPixelShader3", "objectVertexShader6"},
        {"objectPixelShader5", "objectVertexShader3"}, {"objectPixelShader6", "objectVertexShader3"},
        {"objectPixelShader7", "objectVertexShader5"},
    };
    // The variants for blend mode 0 alone pair as their shaders do.
    const std::string suffix = "WithoutBlendModes";
    std::string name = pixelShader;
    if (name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    auto found = pairs.find(name);
    return found == pairs.end() ? nullptr : found->second;
}

std::unique_ptr<GpuProgram> programOf(const Shader::BuiltInShader& shader)
{
    const auto code = HlslCompiler::unpackCode(shader.code(), shader.size);
    if (shader.stage == GpuShaderStage::Compute)
        return std::make_unique<GpuProgram>(device(), code.glsl);
    if (const char* vertexName = objectVertexShaderOf(shader.name)) {
        const auto* vertex = Shader::findBuiltInShader(vertexName);
        const auto vertexCode = HlslCompiler::unpackCode(vertex->code(), vertex->size);
        return std::make_unique<GpuProgram>(device(), vertexCode.glsl, code.glsl);
    }
    return std::make_unique<GpuProgram>(device(), GpuProgram::fullTargetQuadVertexGlsl(), code.glsl);
}

TEST(BuiltInShader, EveryShaderHasAUniqueNameAndLinks)
{
    std::set<std::string> names;
    for (const auto* shader : Shader::builtInShaders()) {
        SCOPED_TRACE(shader->name);
        EXPECT_TRUE(names.insert(shader->name).second) << "name listed twice";
        EXPECT_EQ(Shader::findBuiltInShader(shader->name), shader);
        EXPECT_EQ(HlslCompiler::unpackCode(shader->code(), shader->size).stage, shader->stage);
        if (shader->stage != GpuShaderStage::Vertex) {
            EXPECT_NO_THROW(programOf(*shader));
        }
    }
    EXPECT_TRUE(names.count("fillColorShader"));
}

// Derivatives (and texture reads that take their level of detail from them)
// are undefined in a pixel whose 2×2 neighbours have not all run up to the
// same point, as after a discard that some of them took. In the GLSL the
// device runs (everything inlined into main), none may come after the first
// discard.
TEST(BuiltInShader, PixelShadersTakeNoDerivativeAfterADiscard)
{
    const std::regex derivative(
        R"(\b(dFdx\w*|dFdy\w*|fwidth\w*|texture|textureOffset|textureProj|textureProjOffset)\()");
    int derivativesSeen = 0;
    for (const auto* shader : Shader::builtInShaders()) {
        if (shader->stage != GpuShaderStage::Pixel)
            continue;
        SCOPED_TRACE(shader->name);
        const std::string glsl = HlslCompiler::unpackCode(shader->code(), shader->size).glsl;
        const auto firstDiscard = glsl.find("discard;");
        for (auto match = std::sregex_iterator(glsl.begin(), glsl.end(), derivative); match != std::sregex_iterator();
             ++match) {
            ++derivativesSeen;
            EXPECT_TRUE(firstDiscard == std::string::npos || static_cast<std::size_t>(match->position()) < firstDiscard)
                << match->str() << " after a discard";
        }
    }
    // The textured object shaders take gradients: the search does find them.
    EXPECT_GE(derivativesSeen, 6);
}

// Images that follow the working format are made for the configured one at
// load; the object shaders' depths (r32f) and normals (always RGBA16F) are not.
TEST(BuiltInShader, OnlyImagesOfFramesAndWorkTexturesAreInTheWorkingFormat)
{
    const std::map<std::string, std::uint32_t> marked = {
        {"putPixelShader", 0b1},
        {"copyPixelShader", 0b1},
        {"copyPixelFromShader", 0b11},
        {"objectPixelShader1", 0b100},
        {"objectPixelShader2", 0b100},
        {"objectPixelShader4", 0b100},
        {"objectPixelShader6", 0b100},
        {"objectPixelShader7", 0b100},
        {"objectPixelShader1WithoutBlendModes", 0b100},
        {"objectPixelShader2WithoutBlendModes", 0b100},
        {"objectPixelShader6WithoutBlendModes", 0b100},
        {"objectPixelShader7WithoutBlendModes", 0b100},
    };
    for (const auto* shader : Shader::builtInShaders()) {
        SCOPED_TRACE(shader->name);
        const auto found = marked.find(shader->name);
        EXPECT_EQ(HlslCompiler::unpackCode(shader->code(), shader->size).workingFormatImages,
                  found == marked.end() ? 0u : found->second);
    }
}

TEST(BuiltInShader, UnknownNameFindsNothing)
{
    EXPECT_EQ(Shader::findBuiltInShader("noSuchShader"), nullptr);
    EXPECT_EQ(Shader::findBuiltInShader(""), nullptr);
    EXPECT_EQ(Shader::findBuiltInShader("fillcolorshader"), nullptr);
}

TEST(FillColorShader, TakesSvPositionAsItsOnlyInput)
{
    const auto* shader = Shader::findBuiltInShader("fillColorShader");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->stage, GpuShaderStage::Pixel);
    const auto reflection = HlslCompiler::reflect(HlslCompiler::unpackCode(shader->code(), shader->size).spirv);
    ASSERT_EQ(reflection.inputs.size(), 1u);
    EXPECT_EQ(reflection.inputs[0].semantic, "SV_POSITION");
}

TEST(FillColorShader, FillsTheTargetWithTheConstantColour)
{
    const auto* shader = Shader::findBuiltInShader("fillColorShader");
    ASSERT_NE(shader, nullptr);
    auto program = programOf(*shader);
    EXPECT_EQ(program->constantBufferSize(0), 16u);

    GpuTexture target(device(), 4, 4, GpuFormat::Rgba16F);
    target.clear(1, 0, 1, 0);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    program->setConstants(0, color, sizeof color);
    program->draw(target);
    std::vector<float> expected;
    for (int i = 0; i < 16; ++i)
        expected.insert(expected.end(), {0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(target.readFloat(), expected);

    // A colour outside 0..1 (premultiplied work values may be) is kept as is.
    const float bright[4] = {2.5f, -0.5f, 0.0f, 0.5f};
    program->setConstants(0, bright, sizeof bright);
    GpuTexture small(device(), 2, 1, GpuFormat::Rgba16F);
    program->draw(small);
    EXPECT_THAT(small.readFloat(), testing::ElementsAre(2.5f, -0.5f, 0, 0.5f, 2.5f, -0.5f, 0, 0.5f));
}

} // namespace
