// Vertex lists: what they append and make, how many draws their records
// give, how quads are split, and that the ordered translucent path gives the
// pixels of one draw per triangle.

#include "media/VertexList.h"
#include "platform/GpuContext.h"
#include "platform/GpuFramebuffer.h"
#include "platform/GpuTexture.h"
#include "shader/ShaderList.h"

#include "support/GpuServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Media;

VertexMatrix identity()
{
    VertexMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// --- Lists on the CPU side ---------------------------------------------

TEST(VertexList, AppendTransformedTakesTrianglesIntoQuadsOfTheSameRecordType)
{
    auto triangles = std::make_shared<VertexListTrianglePosUv>();
    triangles->vertices = {{1, 2, 3, 0.25f, 0.5f, 0.8f, 0}, {4, 5, 6, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0.5f, 0}};
    VertexListQuadPosUv quads;
    VertexMatrix moveAndScale = identity();
    moveAndScale[0] = 2;   // x × 2
    moveAndScale[12] = 10; // then + 10
    quads.appendTransformed(triangles, moveAndScale, 0.5f);
    ASSERT_EQ(quads.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(quads.vertices[0].x, 12);
    EXPECT_FLOAT_EQ(quads.vertices[0].y, 2);
    EXPECT_FLOAT_EQ(quads.vertices[0].z, 3);
    EXPECT_FLOAT_EQ(quads.vertices[1].x, 18);
    // uv kept, every opacity halved
    EXPECT_FLOAT_EQ(quads.vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(quads.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(quads.vertices[0].alpha, 0.4f);
    EXPECT_FLOAT_EQ(quads.vertices[1].alpha, 0.5f);
    EXPECT_FLOAT_EQ(quads.vertices[2].alpha, 0.25f);

    // Appending again adds after what is there.
    quads.appendTransformed(triangles, identity(), 1);
    EXPECT_EQ(quads.vertices.size(), 6u);
    EXPECT_FLOAT_EQ(quads.vertices[3].x, 1);
}

TEST(VertexList, AppendTransformedFromAnotherRecordTypeAppendsNothing)
{
    auto colours = std::make_shared<VertexListQuadPosColor>();
    colours->vertices.assign(4, XYZ_COL{1, 1, 1, 1, 1, 1, 1});
    VertexListQuadPosUv quads;
    quads.appendTransformed(colours, identity(), 1);
    EXPECT_TRUE(quads.isEmpty());

    VertexListQuadPosColor sameType;
    sameType.appendTransformed(colours, identity(), 0.5f);
    ASSERT_EQ(sameType.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(sameType.vertices[0].a, 0.5f);
    EXPECT_FLOAT_EQ(sameType.vertices[0].r, 1); // colour itself untouched
}

TEST(VertexList, AppendTransformedDividesByWAndMovesNormalsAsPointDifferences)
{
    auto source = std::make_shared<VertexListTrianglePosColorNorm>();
    source->vertices = {{2, 4, 6, 0, 0, 1, 1, 0, 0, 1}};
    VertexMatrix halve = identity();
    halve[15] = 2; // w = 2
    VertexListTrianglePosColorNorm target;
    target.appendTransformed(source, halve, 1);
    ASSERT_EQ(target.vertices.size(), 1u);
    EXPECT_FLOAT_EQ(target.vertices[0].x, 1);
    EXPECT_FLOAT_EQ(target.vertices[0].y, 2);
    EXPECT_FLOAT_EQ(target.vertices[0].z, 3);
    EXPECT_FLOAT_EQ(target.vertices[0].nx, 0);
    EXPECT_FLOAT_EQ(target.vertices[0].nz, 0.5f);
}

TEST(VertexList, SetRectZeroPutsEveryPositionAtTheOriginAndKeepsUv)
{
    auto* rect = VertexListQuadPosUvCommon::setRect(0, 0);
    ASSERT_EQ(rect, VertexListQuadPosUvCommon::shared().get());
    ASSERT_EQ(rect->vertices.size(), 4u);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rect->vertices[i].x, 0);
        EXPECT_EQ(rect->vertices[i].y, 0);
        EXPECT_EQ(rect->vertices[i].z, 0);
        EXPECT_EQ(rect->vertices[i].u, uv[i][0]);
        EXPECT_EQ(rect->vertices[i].v, uv[i][1]);
        EXPECT_EQ(rect->vertices[i].alpha, 1);
    }
    rect = VertexListQuadPosUvCommon::setRect(4, 2);
    EXPECT_EQ(rect->vertices[0].x, -2);
    EXPECT_EQ(rect->vertices[0].y, -1);
    EXPECT_EQ(rect->vertices[2].x, 2);
    EXPECT_EQ(rect->vertices[2].y, 1);
}

template <class Expected>
void expectEmptyOfType(const VertexList& list)
{
    auto made = list.createEmpty();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isEmpty());
    EXPECT_NE(dynamic_cast<Expected*>(made.get()), nullptr);
}

TEST(VertexList, CreateEmptyMakesAnEmptyListOfTheSameKind)
{
    expectEmptyOfType<VertexListQuadPosUv>(VertexListQuadPosUv());
    expectEmptyOfType<VertexListTrianglePosUv>(VertexListTrianglePosUv());
    expectEmptyOfType<VertexListQuadPosColor>(VertexListQuadPosColor());
    expectEmptyOfType<VertexListTrianglePosColor>(VertexListTrianglePosColor());
    expectEmptyOfType<VertexListQuadPosUvNorm>(VertexListQuadPosUvNorm());
    expectEmptyOfType<VertexListTrianglePosUvNorm>(VertexListTrianglePosUvNorm());
    expectEmptyOfType<VertexListQuadPosColorNorm>(VertexListQuadPosColorNorm());
    expectEmptyOfType<VertexListTrianglePosColorNorm>(VertexListTrianglePosColorNorm());
    // The shared rectangle list makes a plain list, not a second shared one.
    auto made = VertexListQuadPosUvCommon::shared()->createEmpty();
    EXPECT_TRUE(made->isEmpty());
    EXPECT_EQ(dynamic_cast<VertexListQuadPosUvCommon*>(made.get()), nullptr);
    EXPECT_NE(dynamic_cast<VertexListQuadPosUv*>(made.get()), nullptr);
}

// --- Drawing -------------------------------------------------------------

// An 8 × 4 target with the depth buffer and translucent layer bound, the
// object constants identity, culling off and blending off.
class VertexListDrawTest : public TestSupport::GpuTest {
protected:
    static constexpr int width = 8;
    static constexpr int height = 4;

    static Shader::ShaderList& table() { return resources().shaderList; }
    static Platform::GpuContext& context() { return *direct3D().context; }

    void SetUp() override
    {
        GpuTest::SetUp();
        makeTarget(width, height);
        Platform::GpuRasterizerState noCulling;
        noCulling.cull = Platform::GpuCullMode::None;
        context().setRasterizerState(&noCulling);
        direct3D().bound.rasterizerState = nullptr;
        context().setBlendState(nullptr, nullptr);
        direct3D().bound.blendState = nullptr;
        table().objectConstant = {};
        table().objectConstant.projection = identity();
        table().objectConstant.normalWorld = identity();
        table().objectConstant.alpha = 1;
        table().uploadObjectConstants();
    }
    void TearDown() override
    {
        for (int image = 1; image <= 5; ++image)
            context().setImage(image, nullptr);
        context().setTexture(1, nullptr);
        context().setRenderTarget(nullptr);
        framebuffer_.reset();
        textures_.clear();
        GpuTest::TearDown();
    }

    void makeTarget(int w, int h)
    {
        auto& device = *direct3D().device;
        for (int image = 1; image <= 5; ++image)
            context().setImage(image, nullptr);
        context().setTexture(1, nullptr);
        context().setRenderTarget(nullptr);
        framebuffer_.reset();
        textures_.clear();
        using Platform::GpuFormat;
        for (GpuFormat format : {GpuFormat::Rgba16F, GpuFormat::Rgba16F, GpuFormat::R32F, GpuFormat::Rgba16F,
                                 GpuFormat::R32F, GpuFormat::Rgba16F, GpuFormat::Rgba16F})
            textures_.push_back(std::make_unique<Platform::GpuTexture>(device, w, h, format));
        clear();
        framebuffer_ = std::make_unique<Platform::GpuFramebuffer>(*textures_[0]);
        context().setRenderTarget(framebuffer_.get());
        context().setTexture(1, textures_[1].get());
        for (int image = 1; image <= 5; ++image)
            context().setImage(image, textures_[static_cast<std::size_t>(image + 1)].get());
    }
    void clear()
    {
        textures_[0]->clear(0, 0, 0, 0);
        textures_[1]->clear(0, 0, 0, 0);
        textures_[2]->clear(1e10f, 0, 0, 0);
        textures_[3]->clear(0, 0, 0, 0);
        textures_[4]->clear(1e10f, 0, 0, 0);
        textures_[5]->clear(0, 0, 0, -1);
        textures_[6]->clear(0, 0, 0, -1);
    }
    std::vector<float> target() const { return textures_[0]->readFloat(); }
    std::vector<float> layer() const { return textures_[3]->readFloat(); }
    std::vector<float> layerDepth() const { return textures_[4]->readFloat(); }
    std::vector<float> normalBuffer() const { return textures_[5]->readFloat(); }

    // The draws the list's call issues.
    template <class Call>
    static std::uint64_t drawsOf(Call&& call)
    {
        const std::uint64_t before = context().stateChanges().draws;
        call();
        return context().stateChanges().draws - before;
    }
    // Whether the target's pixel (x, y) was written (a surface drawn twice at
    // one depth keeps half its opacity the second time).
    bool covered(const std::vector<float>& pixels, int x, int y) const
    {
        return pixels[static_cast<std::size_t>((y * width + x) * 4 + 3)] > 0.25f;
    }

    // A white opaque quad over target columns 2·cell and 2·cell + 1.
    static void addQuad(std::vector<XYZ_COL>& records, int cell)
    {
        const float x0 = -1 + 0.5f * static_cast<float>(cell);
        const float x1 = x0 + 0.5f;
        for (auto [x, y] : {std::pair{x0, 1.0f}, {x1, 1.0f}, {x1, -1.0f}, {x0, -1.0f}})
            records.push_back({x, y, 0.5f, 1, 1, 1, 1});
    }

private:
    std::vector<std::unique_ptr<Platform::GpuTexture>> textures_;
    std::unique_ptr<Platform::GpuFramebuffer> framebuffer_;
};

TEST_F(VertexListDrawTest, QuadRecordCountsGiveTheirDrawsAndCoverage)
{
    struct Case {
        int records;
        std::uint64_t draws;
        int quadsDrawn;
    };
    for (const Case& c :
         {Case{1, 0, 0}, Case{3, 0, 0}, Case{4, 1, 1}, Case{5, 1, 1}, Case{7, 1, 1}, Case{8, 1, 2}, Case{16, 1, 4}}) {
        SCOPED_TRACE(c.records);
        clear();
        VertexListQuadPosColor list;
        for (int cell = 0; cell < 4; ++cell)
            addQuad(list.vertices, cell);
        list.vertices.resize(static_cast<std::size_t>(c.records));
        list.bindShaderSet0();
        EXPECT_EQ(drawsOf([&] { list.draw(); }), c.draws);
        const auto pixels = target();
        for (int cell = 0; cell < 4; ++cell)
            EXPECT_EQ(covered(pixels, cell * 2, 1), cell < c.quadsDrawn) << "cell " << cell;
    }
}

TEST_F(VertexListDrawTest, FourQuadRecordsDrawThroughTheSharedStrip)
{
    VertexListQuadPosColor list;
    addQuad(list.vertices, 1);
    list.bindShaderSet0();
    EXPECT_EQ(drawsOf([&] { list.draw(); }), 1u);
    EXPECT_NE(table().objectStripList.buffer, nullptr);
    EXPECT_EQ(table().objectStripList.records[0].x, -0.5f);
    VertexListQuadPosColor twice = list;
    addQuad(twice.vertices, 3);
    table().objectStripList.records[0].x = 42; // a longer list leaves the shared strip alone
    twice.draw();
    EXPECT_EQ(table().objectStripList.records[0].x, 42);
}

TEST_F(VertexListDrawTest, TriangleListDrawsOnlyWholeTriangles)
{
    for (int records : {1, 2, 7}) {
        SCOPED_TRACE(records);
        clear();
        VertexListTrianglePosColor list;
        // Triangles covering cells 0, 1 and 2 (the upper-left half of each).
        for (int cell = 0; cell < 3; ++cell) {
            const float x0 = -1 + 0.5f * static_cast<float>(cell);
            for (auto [x, y] : {std::pair{x0, 1.0f}, {x0 + 0.5f, 1.0f}, {x0, -1.0f}})
                list.vertices.push_back({x, y, 0.5f, 1, 1, 1, 1});
        }
        list.vertices.resize(static_cast<std::size_t>(records));
        list.bindShaderSet0();
        EXPECT_EQ(drawsOf([&] { list.draw(); }), records >= 3 ? 1u : 0u);
        // With normals through the ordered shaders: the neighbours' widened
        // rectangles touch, so each triangle is a draw of its own.
        list.bindShaderSet2();
        EXPECT_EQ(drawsOf([&] { list.drawWithNormals(); }), static_cast<std::uint64_t>(records / 3));
        const auto pixels = target();
        for (int cell = 0; cell < 3; ++cell)
            EXPECT_EQ(covered(pixels, cell * 2, 0), cell < records / 3) << "cell " << cell;
    }
}

// A planar quad with a reflex corner at q2: its q1–q3 diagonal runs outside
// it, so the triangles (q0, q1, q3) and (q3, q1, q2) face opposite ways. The
// q0–q2 split covers the quad itself and leaves the notch empty.
TEST_F(VertexListDrawTest, QuadFoldedOverQ1Q3IsSplitAlongQ0Q2)
{
    makeTarget(8, 8);
    const XYZ_COL q[4] = {{-1, 1, 0.5f, 1, 1, 1, 1},
                          {1, 1, 0.5f, 1, 1, 1, 1},
                          {-0.5f, 0.5f, 0.5f, 1, 1, 1, 1},
                          {-1, -1, 0.5f, 1, 1, 1, 1}};
    auto coveredAt = [&](const std::vector<float>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>((y * 8 + x) * 4 + 3)] > 0.25f;
    };
    // Pixel (3, 2) has its centre at (−0.125, 0.375): in the notch.
    // Pixel (0, 4) at (−0.875, −0.125): inside the quad.
    for (int copies : {1, 2}) {
        SCOPED_TRACE(copies);
        clear();
        VertexListQuadPosColor list;
        for (int i = 0; i < copies; ++i)
            list.vertices.insert(list.vertices.end(), q, q + 4);
        list.bindShaderSet2();
        list.drawWithNormals();
        const auto pixels = target();
        EXPECT_FALSE(coveredAt(pixels, 3, 2));
        EXPECT_TRUE(coveredAt(pixels, 0, 4));
        EXPECT_TRUE(coveredAt(pixels, 1, 0));
    }
    // draw (without normals) keeps the standard split: the notch is drawn.
    clear();
    VertexListQuadPosColor list;
    list.vertices.assign(q, q + 4);
    list.bindShaderSet0();
    list.draw();
    EXPECT_TRUE(coveredAt(target(), 3, 2));
}

// Forty small translucent triangles, many overlapping, in one list through
// the ordered path give the layer of forty single-triangle lists.
TEST_F(VertexListDrawTest, OneListOfOverlappingTranslucentTrianglesMatchesOneDrawPerTriangle)
{
    makeTarget(32, 32);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-1, 1), depth(0.2f, 0.9f), colour(0, 1), opacity(0.2f, 0.9f);
    VertexListTrianglePosColor all;
    for (int triangle = 0; triangle < 40; ++triangle) {
        const float cx = position(random) * 0.8f, cy = position(random) * 0.8f, z = depth(random);
        const float r = colour(random), g = colour(random), b = colour(random), a = opacity(random);
        for (int corner = 0; corner < 3; ++corner)
            all.vertices.push_back({cx + position(random) * 0.4f, cy + position(random) * 0.4f, z, r, g, b, a});
    }
    all.bindShaderSet1();
    const auto batches = drawsOf([&] { all.draw(); });
    EXPECT_GT(batches, 1u);
    EXPECT_LT(batches, 40u);
    const auto batchedLayer = layer();
    const auto batchedDepth = layerDepth();
    float reached = 0;
    for (std::size_t i = 3; i < batchedLayer.size(); i += 4)
        reached = std::max(reached, batchedLayer[i]);
    EXPECT_GT(reached, 0.5f); // the triangles did reach the layer

    clear();
    for (int triangle = 0; triangle < 40; ++triangle) {
        VertexListTrianglePosColor one;
        one.vertices.assign(all.vertices.begin() + triangle * 3, all.vertices.begin() + triangle * 3 + 3);
        one.draw();
    }
    EXPECT_EQ(layer(), batchedLayer);
    EXPECT_EQ(layerDepth(), batchedDepth);
}

// The same with quads (two triangles each); one quad per list goes through
// the shared strip.
TEST_F(VertexListDrawTest, OneListOfOverlappingTranslucentQuadsMatchesOneDrawPerQuad)
{
    makeTarget(32, 32);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-0.9f, 0.5f), size(0.1f, 0.5f), depth(0.2f, 0.9f), colour(0, 1),
        opacity(0.2f, 0.9f);
    VertexListQuadPosColor all;
    for (int quad = 0; quad < 40; ++quad) {
        const float x0 = position(random), y1 = position(random), x1 = x0 + size(random), y0 = y1 + size(random);
        const float z = depth(random), r = colour(random), g = colour(random), b = colour(random), a = opacity(random);
        // q0 … q3 clockwise on the target from the top-left (clip y up).
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
            all.vertices.push_back({x, y, z, r, g, b, a});
    }
    all.bindShaderSet1();
    const auto batches = drawsOf([&] { all.draw(); });
    EXPECT_GT(batches, 1u);
    EXPECT_LT(batches, 40u); // a quad's halves share their batch
    const auto batchedLayer = layer();
    const auto batchedDepth = layerDepth();

    clear();
    for (int quad = 0; quad < 40; ++quad) {
        VertexListQuadPosColor one;
        one.vertices.assign(all.vertices.begin() + quad * 4, all.vertices.begin() + quad * 4 + 4);
        one.draw();
    }
    EXPECT_EQ(layer(), batchedLayer);
    EXPECT_EQ(layerDepth(), batchedDepth);
}

// A single quad through the ordered shaders. Folded (q2 inside the triangle
// q0, q1, q3), its standard halves (q0, q1, q3) and (q3, q1, q2) overlap over
// nine tenths of the second, so each half needs a batch of its own: in one
// draw the second half's read of the layer may come before the first half's
// write wherever the device shades both halves' pixels at once. Each case
// must give the layer of one triangle list per half, bit for bit, over
// several colours, and split into batches only where the halves overlap.
TEST_F(VertexListDrawTest, SingleQuadWithOverlappingHalvesDrawsEachHalfInABatchOfItsOwn)
{
    makeTarget(64, 64);
    struct Corner {
        float x, y;
    };
    // Clip space, y up.
    const std::vector<Corner> folded = {{-1, 1}, {1, 1}, {-0.9f, 0.9f}, {-1, -1}};
    const std::vector<Corner> rectangle = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    using Halves = std::array<std::array<int, 3>, 2>;
    const Halves standard = {{{0, 1, 3}, {3, 1, 2}}};
    const Halves alongQ0Q2 = {{{1, 2, 0}, {0, 2, 3}}};
    std::mt19937 random(3);
    // One layer stays below 0.5 in alpha, two reach above it.
    std::uniform_real_distribution<float> colour(0, 1), opacity(0.3f, 0.45f);
    float reached = 0;

    // Draws the corners as one quad list and as one triangle list per half,
    // translucent, and compares the layers; gives the quad list's draws.
    auto drawBothWays = [&](auto quad, auto triangle, const std::vector<Corner>& corners, const Halves& halves,
                            bool withNormals) {
        using Record = typename decltype(quad.vertices)::value_type;
        std::uint64_t draws = 0;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            quad.vertices.clear();
            for (const Corner& corner : corners) {
                const float r = colour(random), g = colour(random), b = colour(random), a = opacity(random);
                if constexpr (sizeof(Record) == 40)
                    quad.vertices.push_back(Record{corner.x, corner.y, 0.5f, 0, 0, 1, r, g, b, a});
                else
                    quad.vertices.push_back(Record{corner.x, corner.y, 0.5f, r, g, b, a});
            }
            clear();
            withNormals ? quad.bindShaderSet2() : quad.bindShaderSet1();
            draws = drawsOf([&] { withNormals ? quad.drawWithNormals() : quad.draw(); });
            const auto oneList = layer();
            const auto oneListDepth = layerDepth();

            clear();
            for (const auto& half : halves) {
                triangle.vertices.clear();
                for (int index : half)
                    triangle.vertices.push_back(quad.vertices[static_cast<std::size_t>(index)]);
                withNormals ? triangle.drawWithNormals() : triangle.draw();
            }
            const auto perHalf = layer();
            EXPECT_EQ(oneList, perHalf);
            EXPECT_EQ(oneListDepth, layerDepth());
            reached = 0;
            for (std::size_t i = 3; i < perHalf.size(); i += 4)
                reached = std::max(reached, perHalf[i]);
        }
        return draws;
    };

    {
        SCOPED_TRACE("folded, without normals");
        EXPECT_EQ(drawBothWays(VertexListQuadPosColor(), VertexListTrianglePosColor(), folded, standard, false), 2u);
        EXPECT_GT(reached, 0.5f); // the halves overlap
    }
    {
        SCOPED_TRACE("folded, 40-byte records with normals: the standard split is kept");
        EXPECT_EQ(drawBothWays(VertexListQuadPosColorNorm(), VertexListTrianglePosColorNorm(), folded, standard, true),
                  2u);
    }
    {
        SCOPED_TRACE("folded, 28-byte records with normals: the q0-q2 halves do not overlap");
        EXPECT_EQ(drawBothWays(VertexListQuadPosColor(), VertexListTrianglePosColor(), folded, alongQ0Q2, true), 1u);
    }
    {
        SCOPED_TRACE("a rectangle");
        EXPECT_EQ(drawBothWays(VertexListQuadPosColor(), VertexListTrianglePosColor(), rectangle, standard, false), 1u);
        EXPECT_LT(reached, 0.5f); // the halves do not overlap
    }
}

TEST_F(VertexListDrawTest, SeparateQuadsShareOneOrderedDraw)
{
    VertexListQuadPosColor list;
    addQuad(list.vertices, 0);
    addQuad(list.vertices, 3);
    list.bindShaderSet1();
    EXPECT_EQ(drawsOf([&] { list.draw(); }), 1u);
    // A quad next to both (rectangles widened by a pixel overlap) starts a
    // second draw.
    addQuad(list.vertices, 2);
    EXPECT_EQ(drawsOf([&] { list.draw(); }), 2u);
}

// Stored surface normals: a coloured triangle's face normal (kept as it is:
// a triangle clockwise on the target is a front face); a record normal of
// length 0 stays 0 instead of becoming NaN.
TEST_F(VertexListDrawTest, DrawWithNormalsStoresFaceNormalsAndZeroForZeroNormals)
{
    VertexListTrianglePosColor faces;
    // Clockwise on the target: the face normal (t2 − t0) × (t1 − t0) is +z.
    faces.vertices = {{-1, 1, 0.5f, 1, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 1, 1}, {-1, -1, 0.5f, 1, 1, 1, 1}};
    faces.bindShaderSet2();
    faces.drawWithNormals();
    auto normals = normalBuffer();
    EXPECT_EQ(normals[0], 0);
    EXPECT_EQ(normals[1], 0);
    EXPECT_EQ(normals[2], 1);

    clear();
    VertexListTrianglePosColorNorm zero;
    zero.vertices = {
        {-1, 1, 0.5f, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 0.5f, 0, 0, 0, 1, 1, 1, 1}, {-1, -1, 0.5f, 0, 0, 0, 1, 1, 1, 1}};
    zero.bindShaderSet2();
    zero.drawWithNormals();
    normals = normalBuffer();
    EXPECT_EQ(normals[0], 0);
    EXPECT_EQ(normals[1], 0);
    EXPECT_EQ(normals[2], 0);
}

TEST_F(VertexListDrawTest, UnorderedShadersDrawAWholeListAtOnce)
{
    makeTarget(32, 32);
    VertexListTrianglePosColor list;
    for (int triangle = 0; triangle < 10; ++triangle)
        for (auto [x, y] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}})
            list.vertices.push_back({x, y, 0.5f, 1, 0, 0, 0.5f});
    list.bindShaderSet0();
    EXPECT_EQ(drawsOf([&] { list.draw(); }), 1u);
    list.bindShaderSet1();
    EXPECT_EQ(drawsOf([&] { list.draw(); }), 10u); // every triangle overlaps the one before
}

} // namespace
