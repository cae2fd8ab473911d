// The built-in shader table: what it loads, in which order, and the input
// signatures and constant-buffer layouts of its shaders.

#include "shader/ShaderList.h"

#include "media/ShaderCompile.h"
#include "shader/BuiltInShader.h"

#include "support/GpuServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

using ShaderListTest = TestSupport::GpuTest;

// The order is part of the expectation: loadOrder() appends these 30 names right after the object
// set, and the load test compares the whole sequence. A pass added here also needs an entry in the
// member map of the drawing test, which checks that both have the same size.
const std::vector<std::string> imagePasses = {
    "yuvToRgbShader",
    "rgbToYuvShader",
    "copyShader",
    "fillColorShader",
    "fillWhiteShader",
    "copyOffsetShader",
    "copyOffsetClampShader",
    "copyTwoShader",
    "colorizeAlphaShader",
    "alphaShader",
    "alphaOffsetShader",
    "sampleShader",
    "premultiplyShader",
    "unpremultiplyShader",
    "opaqueShader",
    "clampPremultipliedShader",
    "saturateShader",
    "boxShrinkHorizontalShader",
    "boxShrinkVerticalShader",
    "resampleShader",
    "brightPassShader",
    "expShader",
    "logShader",
    "wipeMaskShader",
    "blendModeShader",
    "blendModeOffsetShader",
    "clippingCombineShader",
    "clippingTintShader",
    "yuy2ToRgbShader",
    "unpremultiplyReadShader",
};

// The object set first: the pairs the vertex lists bind (vertex shaders 1
// and 4 load the code of 0 and 3), then the lighting pass and the resolve.
const std::vector<std::string> objectSet = {
    "objectVertexShader0", "objectPixelShader0",  "objectVertexShader0", "objectPixelShader1",  "objectVertexShader2",
    "objectPixelShader2",  "objectVertexShader3", "objectPixelShader5",  "objectVertexShader3", "objectPixelShader6",
    "objectVertexShader5", "objectPixelShader7",  "objectPixelShader3",  "objectVertexShader6", "objectPixelShader4",
};

// Builds the complete sequence of names a ShaderList asks its source for: 15 for the object set,
// 30 image passes, 5 for the quad set and 6 variants, 56 in all. Repeated names such as
// objectVertexShader0 stay in, because the list requests the code again for each shader that uses
// it.
std::vector<std::string> loadOrder()
{
    std::vector<std::string> names = objectSet;
    names.insert(names.end(), imagePasses.begin(), imagePasses.end());
    for (const char* name :
         {"positionVertexShader", "positionUvVertexShader", "putPixelShader", "copyPixelShader", "copyPixelFromShader"})
        names.push_back(name);
    // Pixel shaders 3 and 4 are requested only in their plain form, so their numbers are left out
    // here.
    for (const char* index : {"0", "1", "2", "5", "6", "7"})
        names.push_back(std::string("objectPixelShader") + index + "WithoutBlendModes");
    return names;
}

// Turns the null pointer of a failed lookup into an exception that carries the name, so the tests
// can use the reference without a check and a misspelt name shows up in the failure text.
const Shader::BuiltInShader& builtIn(const char* name)
{
    const Shader::BuiltInShader* shader = Shader::findBuiltInShader(name);
    if (!shader)
        throw std::runtime_error(std::string("no built-in shader ") + name);
    return *shader;
}

TEST_F(ShaderListTest, LoadsTheObjectSetThenTheImagePassesThenTheQuadSetThenTheComputeShaders)
{
    std::vector<std::string> requested;
    // The constructor takes its code from this callback, so recording the name before the lookup
    // gives the exact request order, including the name of a lookup that throws.
    Shader::ShaderList list([&](const char* name) -> const Shader::BuiltInShader& {
        requested.emplace_back(name);
        return builtIn(name);
    });
    // Comparing whole vectors makes a missing, additional, repeated or moved request fail alike.
    EXPECT_EQ(requested, loadOrder());
    EXPECT_EQ(list.constantBuffer.getSize(), 16u);
    // 48 bytes are four corners of three floats (4 × 12), and the 112 of the next list are four
    // records of 28 bytes.
    EXPECT_EQ(list.quadPositionList.buffer->size(), 48u);
    EXPECT_EQ(list.quadPositionUvList.buffer->size(), 112u);
    EXPECT_NE(list.copyPixelFromShader.shader, nullptr);
    EXPECT_EQ(list.objectConstantBuffer.getSize(), 160u);
    // The strip lists get their GPU buffers at their first upload.
    EXPECT_EQ(list.objectStripList.buffer, nullptr);
    // With no buffer to ask for its size yet, the size is worked out from count and stride: 112 is
    // 4 × 28 and the 160 below is 4 × 40.
    EXPECT_EQ(list.objectStripList.count * list.objectStripList.stride, 112u);
    EXPECT_EQ(list.objectNormalStripList.count * list.objectNormalStripList.stride, 160u);
}

TEST_F(ShaderListTest, TheFirstFailingLoadThrowsItsCreationException)
{
    // The code of a vertex shader given for copyShader: creating the pixel
    // shader fails; nothing after it is loaded.
    std::vector<std::string> requested;
    // The requested name is recorded before the code is swapped, so the log ends with copyShader
    // although the code handed back belongs to positionVertexShader.
    auto source = [&](const char* name) -> const Shader::BuiltInShader& {
        requested.emplace_back(name);
        return std::string(name) == "copyShader" ? builtIn("positionVertexShader") : builtIn(name);
    };
    try {
        Shader::ShaderList list(source);
        // FAIL() returns from the test instead of throwing, so the handler below cannot swallow
        // it, and the checks after the try block are skipped.
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("Direct3D.device->CreatePixelShader"));
    }
    // Loading stops at the third image pass, so the expected log is the whole object set plus
    // three names. Any name after copyShader would mean the constructor went on after the failure.
    std::vector<std::string> expected = objectSet;
    for (const char* name : {"yuvToRgbShader", "rgbToYuvShader", "copyShader"})
        expected.emplace_back(name);
    EXPECT_EQ(requested, expected);

    // Missing code fails by name.
    try {
        // Here the source itself throws, not the shader creation. The exception has to leave the
        // constructor with its text intact; the substring match leaves room for context added on
        // the way.
        Shader::ShaderList list([&](const char* name) -> const Shader::BuiltInShader& {
            if (std::string(name) == "copyPixelShader")
                throw std::runtime_error("built-in shader missing.");
            return builtIn(name);
        });
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("built-in shader missing."));
    }
}

TEST_F(ShaderListTest, ImagePassesDrawThroughTheQuadTheirSignatureNames)
{
    using DrawPointer = void (*)(Media::PixelShader*, const Media::BlendState*, const float*);
    auto& list = resources().shaderList;
    // Ties each name to the member that should hold that pass. Keys in a map are unique, so a name
    // entered twice would shrink the map and fail the size check below.
    const std::map<std::string, const Media::PixelShader*> members = {
        {"yuvToRgbShader", &list.yuvToRgbShader},
        {"rgbToYuvShader", &list.rgbToYuvShader},
        {"copyShader", &list.copyShader},
        {"fillColorShader", &list.fillColorShader},
        {"fillWhiteShader", &list.fillWhiteShader},
        {"copyOffsetShader", &list.copyOffsetShader},
        {"copyOffsetClampShader", &list.copyOffsetClampShader},
        {"copyTwoShader", &list.copyTwoShader},
        {"colorizeAlphaShader", &list.colorizeAlphaShader},
        {"alphaShader", &list.alphaShader},
        {"alphaOffsetShader", &list.alphaOffsetShader},
        {"sampleShader", &list.sampleShader},
        {"premultiplyShader", &list.premultiplyShader},
        {"unpremultiplyShader", &list.unpremultiplyShader},
        {"opaqueShader", &list.opaqueShader},
        {"clampPremultipliedShader", &list.clampPremultipliedShader},
        {"saturateShader", &list.saturateShader},
        {"boxShrinkHorizontalShader", &list.boxShrinkHorizontalShader},
        {"boxShrinkVerticalShader", &list.boxShrinkVerticalShader},
        {"resampleShader", &list.resampleShader},
        {"brightPassShader", &list.brightPassShader},
        {"expShader", &list.expShader},
        {"logShader", &list.logShader},
        {"wipeMaskShader", &list.wipeMaskShader},
        {"blendModeShader", &list.blendModeShader},
        {"blendModeOffsetShader", &list.blendModeOffsetShader},
        {"clippingCombineShader", &list.clippingCombineShader},
        {"clippingTintShader", &list.clippingTintShader},
        {"yuy2ToRgbShader", &list.yuy2ToRgbShader},
        {"unpremultiplyReadShader", &list.unpremultiplyReadShader},
    };
    ASSERT_EQ(members.size(), imagePasses.size());
    for (const auto& [name, shader] : members) {
        SCOPED_TRACE(name);
        // target() gives a pointer only if the std::function holds exactly this plain function
        // pointer type; a lambda or another signature gives null. That is why the assertion comes
        // before the dereference.
        const DrawPointer* drawer = shader->drawFunction.target<DrawPointer>();
        ASSERT_NE(drawer, nullptr);
        // Only these two passes take a texture coordinate from the vertices; the other 28 must
        // draw the quad that has positions alone.
        const bool withUv = name == "sampleShader" || name == "wipeMaskShader";
        EXPECT_EQ(*drawer, withUv ? &Media::PixelShader::drawQuadPosUv : &Media::PixelShader::drawQuadPos);
    }
}

TEST_F(ShaderListTest, QuadVertexShadersTakeThePositionAndTextureCoordinateOfTheRecords)
{
    auto& list = resources().shaderList;
    using Element = std::tuple<std::string, std::uint32_t, std::uint32_t>; // name, format, offset
    // Reduces each input element to the three fields under test, so a whole layout compares as one
    // list and an additional element fails as well.
    auto elementsOf = [](const Media::VertexShader& shader) {
        std::vector<Element> elements;
        for (const auto& element : shader.inputLayout.elements)
            elements.emplace_back(element.semanticName, element.format, element.alignedByteOffset);
        return elements;
    };
    // POSITION is declared four floats and fed from three.
    EXPECT_THAT(elementsOf(list.positionVertexShader), ElementsAre(Element{"POSITION", 6, 0}));
    // The texture coordinate starts at byte 12, directly after the three position floats of 4
    // bytes each. Moving it in the vertex record means changing this offset too.
    EXPECT_THAT(elementsOf(list.positionUvVertexShader),
                ElementsAre(Element{"POSITION", 6, 0}, Element{"TEXCOORD", 16, 12}));
}

// Every built-in constant buffer: its name, size and variables at the byte
// offsets the passes write them to.
TEST_F(ShaderListTest, ConstantBuffersHaveTheirDocumentedLayout)
{
    using Variable = std::pair<std::string, unsigned>;
    // One expected buffer. The variables are compared in order, so they must be listed as
    // reflection reports them, which here is by rising offset.
    struct Layout {
        const char* shader;
        const char* buffer;
        unsigned size;
        std::vector<Variable> variables;
    };
    // The transform fills the first 64 bytes (16 floats) and the offset the next 16, which gives
    // the size of 80 used for the three conversions.
    const std::vector<Variable> conversion = {{"transform", 0}, {"offset", 64}};
    // The two positions share the first 16 bytes, 8 each. The blend value opens a second 16-byte
    // register, so the buffer size is 32 and not 20.
    const std::vector<Variable> pixel = {{"dstPos", 0}, {"srcPos", 8}, {"blend", 16}};
    // Constant buffers are sized in registers of 16 bytes, so even a single float such as alpha at
    // offset 0 gives a size of 16.
    const Layout layouts[] = {
        {"yuvToRgbShader", "Constant", 80, conversion},
        {"rgbToYuvShader", "Constant", 80, conversion},
        {"yuy2ToRgbShader", "Constant", 80, conversion},
        {"fillColorShader", "Constant", 16, {{"color", 0}}},
        {"copyOffsetShader", "constant0", 16, {{"offset", 0}}},
        {"copyOffsetClampShader", "constant0", 16, {{"offset", 0}}},
        {"colorizeAlphaShader", "Constant", 16, {{"color", 0}}},
        {"alphaShader", "constant0", 16, {{"alpha", 0}}},
        {"alphaOffsetShader", "constant0", 16, {{"alpha", 0}, {"offset", 4}}},
        {"boxShrinkHorizontalShader", "constant0", 16, {{"step", 0}, {"offset", 4}}},
        {"boxShrinkVerticalShader", "constant0", 16, {{"step", 0}, {"offset", 4}}},
        {"resampleShader", "constant0", 16, {{"inverseRatio", 0}}},
        {"brightPassShader", "constant0", 16, {{"threshold", 0}, {"ratio", 4}, {"limit", 8}}},
        {"expShader", "constant0", 16, {{"base", 0}}},
        {"logShader", "constant0", 16, {{"baseInverse", 0}}},
        {"wipeMaskShader", "constant0", 16, {{"limitMin", 0}, {"limitMax", 4}, {"scale", 8}}},
        {"blendModeShader", "constant0", 16, {{"blend", 0}, {"alpha", 4}}},
        {"blendModeOffsetShader", "constant0", 16, {{"blend", 0}, {"alpha", 4}, {"offset", 8}}},
        {"clippingTintShader", "Constant", 16, {{"color", 0}}},
        {"putPixelShader", "constant0", 32, {{"color", 0}, {"pos", 16}, {"blend", 24}}},
        {"copyPixelShader", "constant0", 32, pixel},
        {"copyPixelFromShader", "constant0", 32, pixel},
    };
    std::vector<std::string> withConstants;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.shader);
        // Collected for the second loop, which expects every name that is neither here nor in the
        // object set to have no constant buffer.
        withConstants.emplace_back(layout.shader);
        const auto& code = builtIn(layout.shader);
        const auto reflection = Media::ShaderCompile::getShaderReflection(code.code(), code.size);
        // An assertion, not an expectation, because the next line indexes the first buffer and
        // must not run on an empty list.
        ASSERT_EQ(reflection.constantBuffers.size(), 1u);
        const auto& buffer = reflection.constantBuffers[0];
        EXPECT_EQ(buffer.name, layout.buffer);
        EXPECT_EQ(buffer.bufferRegister, 0);
        EXPECT_EQ(buffer.size, layout.size);
        std::vector<Variable> variables;
        for (const auto& variable : buffer.variables)
            variables.emplace_back(variable.name, variable.offset);
        EXPECT_THAT(variables, ElementsAreArray(layout.variables));
    }
    // The other shaders of the table read no constants (the object set's
    // buffers are checked with the object shaders).
    for (const auto& name : loadOrder()) {
        // Whole names are compared, so the variants ending in WithoutBlendModes do not count as
        // part of the object set. They go on to the check below and must have no constant buffer.
        if (std::find(withConstants.begin(), withConstants.end(), name) != withConstants.end() ||
            std::find(objectSet.begin(), objectSet.end(), name) != objectSet.end())
            continue;
        SCOPED_TRACE(name);
        const auto& code = builtIn(name.c_str());
        EXPECT_TRUE(Media::ShaderCompile::getShaderReflection(code.code(), code.size).constantBuffers.empty());
    }
}

// The colour conversions get a program of their own for each transform,
// with the transform written in; any other shader is itself.
TEST_F(ShaderListTest, ConversionsTakeTheirConstantsWrittenIntoAProgramOfTheirOwn)
{
    Shader::ShaderList list;
    // Laid out like the 80-byte conversion buffer: an identity matrix in the first 16 floats, then
    // the offset from float 16, which is byte 64.
    const float first[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, -0.25f, 0.125f, 0};
    float second[20];
    std::copy(std::begin(first), std::end(first), std::begin(second));
    // One changed float out of twenty is enough to require a different program.
    second[0] = 2;
    // Taking the array by reference keeps its length, so the span covers all 80 bytes. It is only
    // a view: the arrays must outlive the call that reads it.
    const auto bytes = [](const float(&values)[20]) { return std::as_bytes(std::span(values)); };
    for (Media::PixelShader* conversion : {&list.yuvToRgbShader, &list.yuy2ToRgbShader}) {
        Media::PixelShader& fixed = list.withFixedConstants(*conversion, bytes(first));
        EXPECT_NE(&fixed, conversion);
        ASSERT_NE(fixed.shader, nullptr);
        EXPECT_EQ(fixed.shader->constantBufferSize(0), 0u) << "the transform is read as a constant buffer";
        // The same conversion with the same bytes must give back the same object, so repeated
        // calls do not build a program each time. Comparing addresses proves this; equal content
        // would not.
        EXPECT_EQ(&list.withFixedConstants(*conversion, bytes(first)), &fixed);
        Media::PixelShader& other = list.withFixedConstants(*conversion, bytes(second));
        EXPECT_NE(&other, &fixed);
        EXPECT_NE(&other, conversion);
    }
    // A shader that is not a conversion comes back as itself, even when constants are passed
    // along.
    EXPECT_EQ(&list.withFixedConstants(list.copyShader, bytes(first)), &list.copyShader);
}

TEST_F(ShaderListTest, SharedConstantsHoldFloatsAndIntsBitForBit)
{
    Shader::SharedConstants constants;
    constants.setInt(0, -3);
    constants.setFloat(1, 0.75f);
    // In two's complement -3 is 2^32 - 3, which is 0xFFFFFFFD.
    EXPECT_EQ(constants.words[0], 0xFFFFFFFDu);
    // 0.75 is 1.5 × 2^-1: sign 0, biased exponent 126 and the top mantissa bit set give
    // 0x3F400000. A conversion to an integer would have stored 0.
    EXPECT_EQ(constants.words[1], 0x3F400000u);
    // A word that was not set reads as zero.
    EXPECT_EQ(constants.words[2], 0u);
}

} // namespace
