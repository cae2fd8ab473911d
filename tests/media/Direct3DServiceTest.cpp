// The Direct3D service: start-up checks and log, configuration, formats and
// the bound-state cache.

#include "media/Direct3DService.h"

#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/YUVformat.h"
#include "platform/HlslCompiler.h"
#include "platform/MessageBox.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "shader/BlendStateList.h"
#include "shader/BuiltInShader.h"
#include "shader/RasterizerStateList.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using TestSupport::thrownText;

// A setting service on a private install and data folder, with every box
// answered and recorded.
class Direct3DServiceStartUp : public testing::Test {
protected:
    // Every box is answered with OK at once, so a test does not wait for a user. The sink holds a
    // pointer to this fixture, which is why the destructor has to remove it.
    Direct3DServiceStartUp()
    {
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    ~Direct3DServiceStartUp() override { Platform::MessageBox::setSink({}); }

    // Replaces the shipped system.conf of the install folder; the colour
    // tables get one entry each unless given.
    void shipSystemConf(const std::string& config, const std::string& yuv = yuvSections)
    {
        // The given lines go straight between two section headers, so each must end with its own
        // line break. Without it, [FrameRate] would be joined to the last value.
        environment.writeShipped("system.conf", "[Config]\r\n" + config + "[FrameRate]\r\n30=30\r\n" + yuv);
    }

    // One row in each table is the least a service needs: with no row in one of them its
    // constructor throws, as AnEmptyColourTableStopsStartUp shows.
    static inline const std::string yuvSections =
        "[YUV2RGB]\r\n0=in,0,1,0,0,0,1,0,0,0,1\r\n[RGB2YUV]\r\n0=out,0,1,0,0,0,1,0,0,0,1\r\n";

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::vector<Platform::MessageBox::Request> boxes;
};

TEST_F(Direct3DServiceStartUp, LogsFeatureLevelRovsAndTheSevenFormatsInOrder)
{
    // The capture has to exist before the service, because the lines are written while the service
    // is being constructed.
    TestSupport::LogCapture log;
    Setting::SettingService settings(metrics);
    Media::Direct3DService service;

    std::vector<std::string> messages;
    for (const auto& line : log.lines())
        if (line.function == "Media::Direct3DService::Direct3DService" && line.type == &System::Log::Type::info)
            messages.push_back(line.message);
    // ElementsAre fixes both the order and the number of lines: the feature level, the ordered
    // views and then seven formats, nine in total. The value 0xb100 is Direct3D feature level
    // 11.1.
    EXPECT_THAT(messages, ElementsAre("D3D feature level : 0x0000b100", "D3D ROVsSupported : 1",
                                      "D3D DXGI_FORMAT_R8G8B8A8_UNORM Texture2D Supported : 1",
                                      "D3D DXGI_FORMAT_B8G8R8A8_UNORM Texture2D Supported : 1",
                                      "D3D DXGI_FORMAT_A8_UNORM Texture2D Supported : 1",
                                      "D3D DXGI_FORMAT_R16G16B16A16_FLOAT Texture2D Supported : 1",
                                      "D3D DXGI_FORMAT_G8R8_G8B8_UNORM Texture2D Supported : 1",
                                      "D3D DXGI_FORMAT_R16G16B16A16_UNORM Texture2D Supported : 1",
                                      "D3D DXGI_FORMAT_R16G16B16A16_SNORM Texture2D Supported : 1"));
}

// The vertex lists keep the object passes' per-pixel order, so the device
// counts as having ordered views and no warning box is shown.
TEST_F(Direct3DServiceStartUp, StartsWithoutTheOrderedViewsWarning)
{
    Media::Direct3DService service;
    // The sink records each box opened, so an empty list means that construction went through
    // without one.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Direct3DServiceStartUp, BuildsTheColourTablesFromTheSystemConfiguration)
{
    // The row names differ from those in yuvSections, so the logged lines prove that this text was
    // read and not the fixture's usual tables.
    shipSystemConf("",
                   "[YUV2RGB]\r\n0=first in,0,1,0,0,0,1,0,0,0,1\r\n[RGB2YUV]\r\n0=first out,0,1,0,0,0,1,0,0,0,1\r\n");
    TestSupport::LogCapture log;
    Setting::SettingService settings(metrics);
    Media::Direct3DService service;
    std::vector<std::string> messages;
    for (const auto& line : log.lines())
        if (line.function == "Media::YUVformat::InitializeColorTable")
            messages.push_back(line.message);
    EXPECT_THAT(messages, ElementsAre("[YUV2RGB] 0: first in", "[RGB2YUV] 0: first out"));
    // The only output row has key 0 in the file but is found at index 1, so the index must not be
    // taken for the key.
    EXPECT_EQ(Media::YUVformat::getColorSpaceIndex(L"first out"), 1);
}

TEST_F(Direct3DServiceStartUp, AnEmptyColourTableStopsStartUp)
{
    // The [RGB2YUV] section is present but has no rows. One empty table is enough to stop
    // start-up, even though the other has a row.
    shipSystemConf("", "[YUV2RGB]\r\n0=in,0,1,0,0,0,1,0,0,0,1\r\n[RGB2YUV]\r\n");
    Setting::SettingService settings(metrics);
    EXPECT_THAT(thrownText([] { Media::Direct3DService service; }), StartsWith("no yuv color setting"));
    // The destructor does not run for an object whose constructor threw, so a failed start must
    // not leave a pointer to it behind as the current service.
    EXPECT_EQ(Media::Direct3DService::current(), nullptr);
}

TEST_F(Direct3DServiceStartUp, FormatsMissingFromBothSystemFilesGiveTheDefaults)
{
    // [Config] exists with an unrelated key, so it is the format keys themselves that are missing
    // and not the section.
    shipSystemConf("MainThreadPriority=0\r\n");
    Setting::SettingService settings(metrics);
    Media::Direct3DService service;
    // The defaults are 16-bit float RGBA for pixels (10) and 8-bit alpha for masks (65), the
    // storages EachProgramFormatHasItsGlStorage lists for them. One sample at quality 0 means no
    // multisampling.
    EXPECT_EQ(service.pixelFormat, 10u);
    EXPECT_EQ(service.maskFormat, 65u);
    EXPECT_EQ(service.frameSampleCount, 1u);
    EXPECT_EQ(service.frameSampleQuality, 0u);
}

TEST_F(Direct3DServiceStartUp, FormatsComeFromTheUserFileFirst)
{
    shipSystemConf("PixelFormat=10\r\nMaskFormat=65\r\n");
    // The user file names only the mask format. The lookup therefore has to go key by key:
    // MaskFormat becomes 28 from here, while PixelFormat stays at the shipped 10.
    environment.writeUser("system.conf", "[Config]\r\nMaskFormat=28\r\n");
    Setting::SettingService settings(metrics);
    Media::Direct3DService service;
    EXPECT_EQ(service.pixelFormat, 10u);
    EXPECT_EQ(service.maskFormat, 28u);
}

TEST_F(Direct3DServiceStartUp, AFormatThatIsNoNumberStopsStartUp)
{
    // Unlike a malformed MultiSampleCount in the main ini, which falls back to its default, a
    // malformed format in system.conf ends start-up with an exception.
    shipSystemConf("PixelFormat=float\r\n");
    Setting::SettingService settings(metrics);
    EXPECT_THAT(thrownText([] { Media::Direct3DService service; }),
                StartsWith("ini file parameter invalid format(int)."));
    EXPECT_EQ(Media::Direct3DService::current(), nullptr);
}

TEST_F(Direct3DServiceStartUp, SectionIsLoadedAndWrittenBackAtExit)
{
    // The section mixes a valid number, a malformed one and missing keys, so one load covers all
    // three cases.
    environment.writeFile(environment.mainIniPath(),
                          "[Direct3D]\r\nMaxAnisotropy=4\r\nMultiSampleCount=many\r\nOutputYUVColorRange=1\r\n");
    {
        // Both objects live in an inner scope because the ini is read after they are gone. The
        // service is destroyed first, while the setting service still exists.
        Setting::SettingService settings(metrics);
        Media::Direct3DService service;
        EXPECT_EQ(service.maxAnisotropy, 4);
        EXPECT_EQ(service.multiSampleCount, 8); // malformed: the default
        EXPECT_EQ(service.outputYUVColorRange, 1);
        // HighDpiMode is not in the ini above, so this is its default.
        EXPECT_EQ(service.highDpiMode, 1);
        // The value is changed after loading, so the 0 in the saved file shows that the current
        // member is written and not the text that was read.
        service.outputYUVColorRange = 0;
        EXPECT_EQ(&Media::Direct3DService::Get(), &service);
    }
    const std::string saved = SettingTest::SettingEnvironment::readFile(environment.mainIniPath());
    EXPECT_THAT(saved, HasSubstr("[Direct3D]\r\n"));
    // The unreadable "many" is replaced in the file by the default that stood in for it.
    EXPECT_THAT(saved, HasSubstr("MultiSampleCount=8\r\n"));
    EXPECT_THAT(saved, HasSubstr("MaxAnisotropy=4\r\n"));
    EXPECT_THAT(saved, HasSubstr("HighDpiMode=1\r\n"));
    EXPECT_THAT(saved, HasSubstr("OutputYUVColorSpace=\r\n"));
    EXPECT_THAT(saved, HasSubstr("OutputYUVColorRange=0\r\n"));
}

TEST_F(Direct3DServiceStartUp, DefaultsAreWrittenWhenTheIniHasNoSection)
{
    {
        Setting::SettingService settings(metrics);
        Media::Direct3DService service;
    }
    const std::string saved = SettingTest::SettingEnvironment::readFile(environment.mainIniPath());
    const auto section = saved.find("[Direct3D]\r\n");
    ASSERT_NE(section, std::string::npos);
    // This cuts out the text from the header to the next section, so that equal keys elsewhere
    // cannot satisfy the checks. The search starts one character on to skip the header's own
    // bracket. If no section follows, find() gives npos, and the huge length makes substr() take
    // the rest.
    const std::string keys = saved.substr(section, saved.find('[', section + 1) - section);
    for (const char* line : {"MultiSampleCount=8\r\n", "MaxAnisotropy=16\r\n", "HighDpiMode=1\r\n",
                             "OutputYUVColorSpace=\r\n", "OutputYUVColorRange=0\r\n"})
        EXPECT_THAT(keys, HasSubstr(line));
}

TEST_F(Direct3DServiceStartUp, OneServiceAtATime)
{
    Media::Direct3DService service;
    // The second constructor must throw without disturbing the published pointer, so the first
    // service is still the current one afterwards.
    EXPECT_THAT(thrownText([] { Media::Direct3DService second; }), StartsWith("Direct3D service already exists."));
    EXPECT_EQ(Media::Direct3DService::current(), &service);
}

// Work textures take the configured "PixelFormat", and so do the images of
// the compute shaders, built-in or compiled at run time: GL leaves image
// accesses undefined when an image is declared in another format than the
// one it is bound with (its texture's).
TEST_F(Direct3DServiceStartUp, ComputeShadersWriteIntoWorkTexturesOfTheConfiguredPixelFormat)
{
    struct Case {
        std::uint32_t format;
        const char* declared; // the GLSL format qualifier of the images
        float tolerance;      // one step of the format
    };
    // The closing parenthesis is part of the search text: "rgba16)" does not match "rgba16f)".
    // Format 87 is stored as BGRA but declares rgba8, since GLSL has no BGRA image qualifier.
    const Case cases[] = {
        {10, "rgba16f)", 1.0f / 1024}, {2, "rgba32f)", 0},         {11, "rgba16)", 1.0f / 65535},
        {28, "rgba8)", 1.0f / 255},    {87, "rgba8)", 1.0f / 255},
    };
    // The three colours differ from each other in every channel, so a result at the wrong pixel or
    // with swapped channels fails. Rounding stays within the tolerance: 0.5 in 8 bits is 128/255,
    // about 0.502, which is off by less than 1/255.
    const float colour[4] = {0.5f, 0.25f, 0.75f, 1};
    const float copied[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    const float scripted[4] = {0.0625f, 1, 0.25f, 0.5f};
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "PixelFormat " << test.format);
        // The file has to be rewritten before the setting service is made, because the format is
        // taken from it when the Direct3D service starts. Each case builds its services anew.
        shipSystemConf("PixelFormat=" + std::to_string(test.format) + "\r\n");
        Setting::SettingService settings(metrics);
        Media::Direct3DService service;
        Resource::ResourceService resources;
        Media::Direct3DService::Lock lock(*service.device);
        auto& table = resources.shaderList;
        ASSERT_EQ(service.pixelFormat, test.format);
        for (const char* name : {"putPixelShader", "copyPixelShader", "copyPixelFromShader"}) {
            const auto* shader = Shader::findBuiltInShader(name);
            ASSERT_NE(shader, nullptr);
            // The stored shader is packed, so it is unpacked before its translation to GLSL is
            // requested. The text depends on the service's pixel format, which is what the next
            // checks look at.
            const auto glsl = service.programGlsl(Platform::HlslCompiler::unpackCode(shader->code(), shader->size));
            EXPECT_THAT(glsl, HasSubstr(test.declared)) << name;
            // For format 10 the qualifier rgba16f is the right one. For the others it must not
            // appear anywhere, which catches a shader where only some of the images were adapted.
            if (test.format != 10) {
                EXPECT_THAT(glsl, Not(HasSubstr("rgba16f"))) << name;
            }
        }

        // Three pixels in a row, one for each shader below, so that no result overwrites another.
        Media::ResourceBuffer target(3, 1);
        ASSERT_EQ(target.format, test.format);
        // Starting from zero makes a shader that wrote nothing fail, because no expected colour is
        // zero.
        target.texture->clear(0, 0, 0, 0);
        Media::ResourceBuffer source(1, 1);
        source.texture->upload(copied, Platform::GpuPixelLayout::Float);
        // Every shader gets the same bindings: a 32-byte constant block in slot 0, the target as
        // u0 and the source as u1. One thread group is dispatched.
        auto dispatch = [&](Media::ComputeShader& shader, const std::uint8_t(&bytes)[32]) {
            Media::ConstantBufferCommon constants;
            constants.create(bytes, 32);
            service.context->setConstantBuffer(Platform::GpuShaderStage::Compute, 0, constants.buffer.get());
            service.setComputeUnorderedAccessView(0, target);
            service.setComputeUnorderedAccessView(1, source);
            shader.dispatch(1, 1, 1);
            // Both image units are emptied again, so no binding remains when the textures are
            // destroyed at the end of the case.
            service.context->setImage(0, nullptr);
            service.context->setImage(1, nullptr);
        };

        // putPixelShader: the colour at (0, 0), replacing the pixel.
        std::uint8_t put[32] = {};
        const std::int32_t putPosition[2] = {0, 0};
        const std::int32_t replace = -1;
        // The block holds the colour in bytes 0 to 15, the position in 16 to 23 and the mode in 24
        // to 27. The remaining bytes stay zero.
        std::memcpy(put, colour, 16);
        std::memcpy(put + 16, putPosition, 8);
        std::memcpy(put + 24, &replace, 4);
        dispatch(table.putPixelShader, put);
        // copyPixelFromShader: pixel (0, 0) of u1 to (1, 0).
        std::uint8_t copy[32] = {};
        // The destination comes first and the source second: (1, 0) is written from (0, 0). Here
        // the mode follows at byte 16, not at 24 as for putPixelShader.
        const std::int32_t positions[4] = {1, 0, 0, 0};
        std::memcpy(copy, positions, 16);
        std::memcpy(copy + 16, &replace, 4);
        dispatch(table.copyPixelFromShader, copy);
        // A script's compute shader writes (2, 0).
        Media::ComputeShader script;
        // The HLSL names no storage format, so this shader writes correctly only if run-time
        // compilation also declares the image in the configured one.
        script.compile("script", R"hlsl(
RWTexture2D<float4> target : register(u0);
[numthreads(1, 1, 1)]
void main()
{
    target[int2(2, 0)] = float4(0.0625, 1, 0.25, 0.5);
}
)hlsl",
                       "main");
        // The script reads no constants. The earlier block is passed only because the helper needs
        // one.
        dispatch(script, copy);

        const auto texels = target.texture->readFloat();
        // Three pixels of four channels give 12 floats. Pixel x starts at 4 * x, hence the offsets
        // 0, 4 and 8 below.
        ASSERT_EQ(texels.size(), 12u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(texels[k], colour[k], test.tolerance) << "put, channel " << k;
            EXPECT_NEAR(texels[4 + k], copied[k], test.tolerance) << "copied, channel " << k;
            EXPECT_NEAR(texels[8 + k], scripted[k], test.tolerance) << "script, channel " << k;
        }
    }
}

TEST(Direct3DServiceRequirements, ADeviceLackingAnyRequirementFailsAtDeviceCreation)
{
    Platform::GpuCapabilities complete;
    // This set passes the check, and each case below spoils a single member of it. A failure can
    // therefore be blamed on that one requirement.
    complete.majorVersion = 4;
    complete.minorVersion = 5;
    complete.dualSourceBlending = true;
    complete.clipControl = true;
    complete.computeShaders = true;
    complete.imageLoadStore = true;
    complete.maxTextureSize = 16384;
    EXPECT_NO_THROW(Media::Direct3DService::checkRequirements(complete));

    const std::vector<std::pair<const char*, std::function<void(Platform::GpuCapabilities&)>>> lacks = {
        {"GL 4.4", [](auto& caps) { caps.minorVersion = 4; }},
        {"no dual-source blending", [](auto& caps) { caps.dualSourceBlending = false; }},
        {"no clip control", [](auto& caps) { caps.clipControl = false; }},
        {"no compute shaders", [](auto& caps) { caps.computeShaders = false; }},
        {"no image load/store", [](auto& caps) { caps.imageLoadStore = false; }},
        {"textures of 8192", [](auto& caps) { caps.maxTextureSize = 8192; }},
    };
    for (const auto& [name, lack] : lacks) {
        SCOPED_TRACE(name);
        // A fresh copy for each case keeps an earlier lack from causing the next failure.
        Platform::GpuCapabilities capabilities = complete;
        lack(capabilities);
        // The HRESULT is DXGI_ERROR_UNSUPPORTED. It is the same for every lack, so the text does
        // not tell which requirement was missing.
        EXPECT_THAT(thrownText([&] { Media::Direct3DService::checkRequirements(capabilities); }),
                    StartsWith("D3D11CreateDevice() failed.\n\n[Note]\nHRESULT: 0x887A0004"));
    }
}

TEST(Direct3DServiceFormats, EachProgramFormatHasItsGlStorage)
{
    using Platform::GpuFormat;
    // The numbers are DXGI format values as used in the configuration. Those without a storage
    // give nullopt instead of a substitute.
    const std::vector<std::pair<std::uint32_t, GpuFormat>> table = {
        {10, GpuFormat::Rgba16F}, {11, GpuFormat::Rgba16}, {13, GpuFormat::Rgba16Snorm},
        {28, GpuFormat::Rgba8},   {41, GpuFormat::R32F},   {65, GpuFormat::Alpha8},
        {69, GpuFormat::Yuy2},    {87, GpuFormat::Bgra8},  {88, GpuFormat::Bgrx8},
    };
    for (const auto& [format, storage] : table) {
        SCOPED_TRACE(format);
        EXPECT_EQ(Media::Direct3DService::textureFormat(format), storage);
    }
    EXPECT_EQ(Media::Direct3DService::textureFormat(107), std::nullopt); // YUY2 images upload as 69
    EXPECT_EQ(Media::Direct3DService::textureFormat(0), std::nullopt);
}

// ---- bound-state cache -------------------------------------------------------

class BoundStateCache : public TestSupport::GpuTest {
protected:
    // This refers to the running counters, so a test has to copy the value it wants to compare
    // with before it binds anything.
    const Platform::GpuStateChanges& changes() { return direct3D().context->stateChanges(); }
    Shader::BlendStateList& blends() { return resources().blendStateList; }
    Shader::RasterizerStateList& rasterizers() { return resources().rasterizerStateList; }
};

TEST_F(BoundStateCache, SamePixelShaderTwiceMakesOneChange)
{
    auto& table = resources().shaderList;
    // Binding another shader first makes the next bind a real change, whatever an earlier test
    // left bound.
    direct3D().bindPixelShader(&table.opaqueShader);
    const auto before = changes().pixelProgram;
    direct3D().bindPixelShader(&table.copyShader);
    direct3D().bindPixelShader(&table.copyShader);
    EXPECT_EQ(changes().pixelProgram, before + 1);
    // Going back to the earlier shader counts again, because only the shader bound last is
    // remembered. The count goes from n to n + 1 for the pair above and to n + 2 here.
    direct3D().bindPixelShader(&table.opaqueShader);
    EXPECT_EQ(changes().pixelProgram, before + 2);
    EXPECT_EQ(direct3D().bound.pixelShader, &table.opaqueShader);
}

TEST_F(BoundStateCache, SameBlendStateTwiceMakesOneChange)
{
    // State 1 is bound first so that the first bind of state 0 has to reach the context. The
    // second bind of it is then the one that must be skipped.
    direct3D().bindBlendState(blends()[1].createResource());
    const auto before = changes().blend;
    direct3D().bindBlendState(blends()[0].createResource());
    direct3D().bindBlendState(blends()[0].createResource());
    EXPECT_EQ(changes().blend, before + 1);
}

TEST_F(BoundStateCache, BlendStateWithAFactorIsIssuedEveryTime)
{
    const float factor[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    direct3D().bindBlendState(blends()[20].createResource());
    const auto before = changes().blend;
    // The same state is already bound, yet both calls count, because a call with a factor is not
    // compared with the last one. Skipping it could leave an old factor in use.
    direct3D().bindBlendState(blends()[20].createResource(), factor);
    direct3D().bindBlendState(blends()[20].createResource(), factor);
    EXPECT_EQ(changes().blend, before + 2);
    // Without a factor the cache applies again. State 20 is still the one bound, so the count
    // stays at n + 2.
    direct3D().bindBlendState(blends()[20].createResource());
    EXPECT_EQ(changes().blend, before + 2);
}

TEST_F(BoundStateCache, SameRasterizerStateTwiceMakesOneChange)
{
    direct3D().bindRasterizerState(rasterizers()[2].createResource());
    const auto before = changes().rasterizer;
    direct3D().bindRasterizerState(rasterizers()[1].createResource());
    direct3D().bindRasterizerState(rasterizers()[1].createResource());
    EXPECT_EQ(changes().rasterizer, before + 1);
}

TEST_F(BoundStateCache, ARunOfEqualPassesChangesNoState)
{
    auto& table = resources().shaderList;
    auto source = makeBuffer(2, 2, filled(4, {0.5f, 0.25f, 0, 1}));
    Media::ResourceBuffer target(2, 2);
    // The first pass may change state and is left out of the comparison. It leaves everything
    // bound that the following equal passes need.
    table.copyShader.drawResourceToResourceNoConstant(target, *source, nullptr);
    // The counters are copied as a whole. A reference would move along with them, and the
    // comparisons below would prove nothing.
    const Platform::GpuStateChanges before = changes();
    for (int i = 0; i < 3; ++i)
        table.copyShader.drawResourceToResourceNoConstant(target, *source, nullptr);
    EXPECT_EQ(changes().pixelProgram, before.pixelProgram);
    EXPECT_EQ(changes().vertexProgram, before.vertexProgram);
    EXPECT_EQ(changes().blend, before.blend);
    EXPECT_EQ(changes().rasterizer, before.rasterizer);
    // The draws themselves must not be skipped with the state changes, so three passes still count
    // three.
    EXPECT_EQ(changes().draws, before.draws + 3);
}

// ---- render target with unordered-access views -------------------------------

using RenderTargetBinding = TestSupport::GpuTest;

TEST_F(RenderTargetBinding, TheViewsGivenReplaceEveryViewOfAnEarlierCall)
{
    Media::RenderBuffer frame;
    frame.createTexture2D(1, 1);
    std::vector<std::unique_ptr<Media::ResourceBuffer>> buffers;
    std::vector<Media::UnorderedAccessView*> views;
    for (int i = 0; i < 5; ++i) {
        // The vector owns the buffers for the length of the test, because the views are kept only
        // as plain pointers.
        buffers.push_back(std::make_unique<Media::ResourceBuffer>(1, 1));
        views.push_back(buffers.back()->createUnorderedAccessView());
    }
    // The image unit of each slot after a call with the first `count` views:
    // slot 0 is the render target's, slots 1 .. count hold the views, the
    // rest hold nothing.
    for (std::uint32_t count : {5u, 3u, 0u, 2u}) {
        SCOPED_TRACE(count);
        // The counts run 5, 3, 0, 2, so the set shrinks, empties and grows again. After the call
        // with 3, slots 4 and 5 still held views from the call with 5 and must now be empty.
        direct3D().setRenderTargetAndUnorderedAccessViews(frame, count, views.data());
        const auto units = direct3D().context->queryNativeBindings().imageUnits;
        // Slot 5 has to be among the units reported, or the largest case would not be checked in
        // full.
        ASSERT_GT(units.size(), 5u);
        for (std::size_t slot = 1; slot < units.size(); ++slot) {
            // Slot 0 belongs to the render target, so slot 1 takes views[0] and slot 5 takes
            // views[4]. Beyond the count the expected handle is 0, which in GL means no texture.
            const unsigned expected = slot <= count ? views[slot - 1]->nativeHandle() : 0u;
            EXPECT_EQ(units[slot], expected) << "at slot " << slot;
        }
    }
    // The views and then the target are unbound before the locals go, so the context shared with
    // other tests keeps no reference to them. With a count of 0 the array may be null.
    direct3D().setRenderTargetAndUnorderedAccessViews(frame, 0, nullptr);
    direct3D().context->setRenderTarget(nullptr);
}

} // namespace
