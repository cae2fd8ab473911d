// Drawing a model: what each group hands the object's output effect (its
// vertex list, zoom, opacity, sampler and texture) and the pixels a tiny
// model gives when the output effect draws those lists onto a small frame.

#include "cache/CacheService.h"
#include "media/ImageBuffer.h"
#include "media/ModelBuffer.h"
#include "media/VertexList.h"
#include "platform/GpuContext.h"
#include "platform/GpuTexture.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Media::ModelBuffer;

// One call of the output effect, as it saw the context.
struct OutputCall {
    std::shared_ptr<Media::VertexList> list;
    const Media::SamplerState* sampler;
    float zoom[3];
    float opacity;
    // The texture lives only for the draw call: keep its address (for null
    // checks) and its width, never the buffer itself.
    const Media::ResourceBuffer* image;
    std::uint32_t imageWidth;
};

// A square of side 2 model units around the origin in the z = 0 plane, facing
// the viewer, in a red material of the given opacity, and a second group
// without material. Optionally the red material has a texture map.
const char* squareObj =
    "mtllib model.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvn 0 0 -1\nvt 0 0\nvt 1 1\n"
    "usemtl red\nf 1/1/1 2/2/1 3/1/1 4/2/1\ng plain\nf 1//1 2//1 3//1\ng empty\n";

class ModelBufferDrawTest : public TestSupport::GpuTest {
protected:
    static constexpr int size = 4;

    void SetUp() override
    {
        GpuTest::SetUp();
        frame = makeFrame(size, size, filled(size * size, {0, 0, 0, 0}));
        context.frameBuffer = frame.get();
        context.scaleX = 2;
        context.scaleY = 1;
        context.scaleZ = 0.5f;
        context.alpha = 0.8f;
        context.outputVideo = [this](Render::RenderObject& object, Media::RenderBuffer& target,
                                     Media::ResourceBuffer* image) {
            EXPECT_EQ(&target, frame.get());
            calls.push_back({object.vertexList,
                             object.sampler,
                             {object.scaleX, object.scaleY, object.scaleZ},
                             object.alpha,
                             image,
                             image ? image->getWidth() : 0u});
            if (drawForReal)
                draw(object, image);
        };
    }
    void TearDown() override
    {
        direct3D().context->setTexture(0, nullptr);
        direct3D().context->setRenderTarget(nullptr);
        GpuTest::TearDown();
    }

    std::shared_ptr<ModelBuffer> loadSquare(const std::string& redMaterial)
    {
        folder.write("model.obj", squareObj);
        folder.write("model.mtl", "newmtl red\nKd 1 0 0\n" + redMaterial);
        return ModelBuffer::loadFromFile((folder.path() / "model.obj").wstring(), false);
    }

    // A stand-in for an output effect: the list through the object shaders
    // without depth, one pixel per 1/zoom model units around the frame's
    // centre, the context's opacity as the constant alpha, no blending.
    void draw(Render::RenderObject& object, Media::ResourceBuffer* image)
    {
        auto& table = resources().shaderList;
        table.objectConstant = {};
        auto& m = table.objectConstant.projection;
        m[0] = object.scaleX / (size / 2.0f);
        m[5] = -object.scaleY / (size / 2.0f);
        m[11] = 0.5f; // stored transposed: z + 0.5
        m[15] = 1;
        table.objectConstant.normalWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        table.objectConstant.alpha = object.alpha;
        table.uploadObjectConstants();
        Platform::GpuRasterizerState noCulling;
        noCulling.cull = Platform::GpuCullMode::None;
        direct3D().context->setRasterizerState(&noCulling);
        direct3D().bound.rasterizerState = nullptr;
        direct3D().context->setBlendState(nullptr, nullptr);
        direct3D().bound.blendState = nullptr;
        direct3D().setRenderTarget(*object.frameBuffer);
        direct3D().bindPixelSampler0(object.sampler);
        direct3D().context->setTexture(0, image ? image->texture.get() : nullptr);
        object.vertexList->bindShaderSet0();
        object.vertexList->draw();
    }

    TestSupport::TempFolder folder;
    std::unique_ptr<Media::RenderBuffer> frame;
    Render::RenderObject context;
    std::vector<OutputCall> calls;
    bool drawForReal = false;
};

TEST_F(ModelBufferDrawTest, ColourGroupsCarryTheirAlphaInTheVerticesOnly)
{
    auto model = loadSquare("d 0.5\n");
    ASSERT_NE(model, nullptr);
    model->createVertexLists(context);
    // The empty third group is not drawn.
    ASSERT_EQ(calls.size(), 2u);
    const float colours[2][4] = {{1, 0, 0, 0.5f}, {0.5f, 0.5f, 0.5f, 1}};
    const std::size_t records[2] = {6, 3};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const OutputCall& call = calls[i];
        auto* list = dynamic_cast<Media::VertexListTrianglePosColorNorm*>(call.list.get());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->vertices.size(), records[i]);
        const Media::XYZ_COL_NORM& first = list->vertices[0];
        EXPECT_EQ(first.x, -1);
        EXPECT_EQ(first.y, 1); // OBJ's y up is the frame's y down
        EXPECT_EQ(first.nz, -1);
        EXPECT_EQ(first.r, colours[i][0]);
        EXPECT_EQ(first.g, colours[i][1]);
        EXPECT_EQ(first.a, colours[i][3]);
        // Alpha once: vertex alpha × context opacity is the material's
        // opacity × the object's.
        EXPECT_FLOAT_EQ(first.a * call.opacity, colours[i][3] * 0.8f);
        EXPECT_EQ(call.zoom[0], 200);
        EXPECT_EQ(call.zoom[1], 100);
        EXPECT_EQ(call.zoom[2], 50);
        EXPECT_EQ(call.image, nullptr);
        EXPECT_EQ(call.sampler, resources().samplerStateList[2].createResource());
    }
}

TEST_F(ModelBufferDrawTest, TexturedGroupDrawsWithTheImageAndItsAlphaInTheOpacity)
{
    Plugin::InputService input; // its built-in readers claim png as video
    Cache::CacheService cache;
    folder.write("tex.png", "decoded by the loader below");
    std::vector<std::wstring> requested;
    cache.getImageCache().setLoader([&](const std::wstring& path, std::int32_t) {
        requested.push_back(path);
        // One opaque blue texel in the working format (half floats).
        auto image = Media::ImageBuffer::create(Media::DxgiFormat::R16G16B16A16_FLOAT, 1, 1);
        const std::uint16_t texel[4] = {0, 0, 0x3C00, 0x3C00};
        std::memcpy(image->getRow(0), texel, sizeof texel);
        return image;
    });
    auto model = loadSquare("d 0.5\nmap_Kd tex.png\n");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->groups[0].texturePath, (folder.path() / "tex.png").wstring());
    model->createVertexLists(context);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(requested, std::vector<std::wstring>{(folder.path() / "tex.png").wstring()});
    auto* list = dynamic_cast<Media::VertexListTrianglePosUvNorm*>(calls[0].list.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->vertices.size(), 6u);
    EXPECT_EQ(list->vertices[1].u, 1);
    EXPECT_EQ(list->vertices[1].v, 1);
    EXPECT_EQ(list->vertices[1].alpha, 1);
    EXPECT_FLOAT_EQ(calls[0].opacity, 0.4f);
    ASSERT_NE(calls[0].image, nullptr);
    EXPECT_EQ(calls[0].imageWidth, 1u);
    // The group without material is coloured and keeps the object's opacity.
    EXPECT_NE(dynamic_cast<Media::VertexListTrianglePosColorNorm*>(calls[1].list.get()), nullptr);
    EXPECT_FLOAT_EQ(calls[1].opacity, 0.8f);

    // A texture that does not load leaves the group in its colour.
    calls.clear();
    cache.getImageCache().setCacheSize(0); // nothing kept: the next request loads again
    cache.getVramCache().setCacheSize(0);
    cache.getImageCache().setLoader(
        [](const std::wstring&, std::int32_t) { return std::shared_ptr<Media::ImageBuffer>(); });
    model->createVertexLists(context);
    ASSERT_EQ(calls.size(), 2u);
    auto* coloured = dynamic_cast<Media::VertexListTrianglePosColorNorm*>(calls[0].list.get());
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(coloured->vertices[0].a, 0.5f);
    EXPECT_FLOAT_EQ(calls[0].opacity, 0.8f);
    EXPECT_EQ(calls[0].image, nullptr);
}

TEST_F(ModelBufferDrawTest, WithoutTargetOrOutputEffectNothingIsDrawn)
{
    auto model = loadSquare("");
    ASSERT_NE(model, nullptr);
    Render::RenderObject noTarget = context;
    noTarget.frameBuffer = nullptr;
    model->createVertexLists(noTarget);
    EXPECT_TRUE(calls.empty());
    Render::RenderObject noImageNoList = context;
    noImageNoList.drawOutput(nullptr);
    EXPECT_TRUE(calls.empty());
}

// The square covers the whole 4 × 4 frame (zoom 0.02: 100 model-unit pixels
// become 2 frame pixels per unit). A red material at opacity 0.5 drawn at
// object opacity 0.8 gives premultiplied red at alpha 0.4, not the 0.2 of an
// alpha applied twice; the grey group (opaque grey at 0.8) covers half of
// it, on one side of the diagonal.
TEST_F(ModelBufferDrawTest, TinyModelDrawsItsMaterialOpacityOnce)
{
    drawForReal = true;
    context.scaleX = context.scaleY = context.scaleZ = 0.02f;
    auto model = loadSquare("d 0.5\n");
    ASSERT_NE(model, nullptr);
    model->createVertexLists(context);
    ASSERT_EQ(calls.size(), 2u);
    const std::vector<float> pixels = frame->texture->readFloat();
    auto at = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>((y * size + x) * 4);
        return std::vector<float>(pixels.begin() + static_cast<std::ptrdiff_t>(i),
                                  pixels.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    const std::vector<float> red = {0.4f, 0, 0, 0.4f};
    const std::vector<float> grey = {0.4f, 0.4f, 0.4f, 0.8f};
    int redPixels = 0, greyPixels = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const auto p = at(x, y);
            const bool isRed = std::abs(p[0] - red[0]) < 0.002f && p[1] == 0 && std::abs(p[3] - red[3]) < 0.002f;
            const bool isGrey = std::abs(p[1] - grey[1]) < 0.002f && std::abs(p[3] - grey[3]) < 0.002f;
            EXPECT_TRUE(isRed || isGrey) << x << "," << y << ": " << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
            redPixels += isRed;
            greyPixels += isGrey;
        }
    // The grey triangle is half the square; pixels on its diagonal go to one
    // side or the other.
    EXPECT_GE(redPixels, 4);
    EXPECT_GE(greyPixels, 4);
}

} // namespace
