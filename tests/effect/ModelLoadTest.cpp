// The 3-D model input on the headless device: a square model drawn by the
// standard output and compared with a numpy projection through the default
// screen matrix, the two cache entries of one file, the filter pass on a
// stand-in pixel, and the file handling of the model object.

#include "cache/CacheService.h"
#include "cache/ModelCache.h"
#include "edit/Object.h"
#include "effect/EffectSourceTables.h"
#include "effect/SectionPosition.h"
#include "effect/object/ModelLoad.h"
#include "effect/object/VideoOutput.h"
#include "media/ImageService.h"
#include "media/ModelBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "system/FileName.h"
#include "window/ToolTips.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::ItemEvent;

// A filter that records the pictures it is given and passes them on.
class RecordingFilter final : public Effect::EffectBase {
public:
    RecordingFilter() : EffectBase(L"記録", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        // A null image is written down as 0 × 0, so it can't be mistaken for a real 1 × 1 picture.
        // The list gets one entry per call, which lets a test read the number of passes from its
        // length.
        sizes.emplace_back(image ? image->getWidth() : 0u, image ? image->getHeight() : 0u);
        // A filter that moves the object: the model follows.
        return image;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<RecordingFilter>(); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
};

// A square 0.2 × 0.2 model units (20 × 20 pixels at zoom 1), off the
// origin, in one orange material.
constexpr const char* kSquareObj =
    "mtllib square.mtl\n"
    "v -0.05 -0.1 0\nv 0.15 -0.1 0\nv 0.15 0.1 0\nv -0.05 0.1 0\nvn 0 0 -1\n"
    "usemtl paint\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";
// The name paint has to match the usemtl line of the square, and the text has to be saved as
// square.mtl to satisfy its mtllib line. The three channels differ, so a swapped channel order
// would show in the colour check.
constexpr const char* kSquareMtl = "newmtl paint\nKd 1 0.5 0.25\n";

// Holds one object with a model and a video output, over a transparent 64 × 64 frame. A test sets
// the path, calls inputVideo and reads the result from the frame through coverage(), because the
// model draws into render.frameBuffer and returns no image.
class ModelLoadTest : public TestSupport::GpuTest {
protected:
    static constexpr int kSize = 64;

    void SetUp() override
    {
        // The base class goes first, since the frame and the device used further down come from
        // it.
        GpuTest::SetUp();
        model = std::make_shared<Effect::ModelLoad>();
        output = std::make_shared<Effect::VideoOutput>();
        // The same position stands as pos in the Python script of projectedSquare(). Changing it
        // on one side alone makes the comparison fail.
        output->x.fromString("5");
        output->y.fromString("-3");
        object = std::make_shared<Edit::Object>();
        object->start = 0;
        object->end = 100;
        object->effects = {model, output};
        frame = makeFrame(kSize, kSize, filled(kSize * kSize, {0, 0, 0, 0}));
        // The render context gets plain pointers to the object and, below, to the frame, so both
        // must outlive its use. The chain holds the same object through a shared pointer.
        render.object = object.get();
        render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        render.frameBuffer = frame.get();
        render.device = &direct3D();
        // Built after start and end are set, because the position is worked out from the object.
        render.sectionPosition = Effect::SectionPosition(*object, 0, 0);
        folder.write("square.obj", kSquareObj);
        folder.write("square.mtl", kSquareMtl);
        squarePath = (folder.path() / "square.obj").wstring();
    }

    // Which pixels of the frame the model covers (alpha above one half).
    std::vector<int> coverage() const
    {
        const std::vector<float> pixels = frame->texture->readFloat();
        std::vector<int> covered;
        // Each pixel is four floats with alpha last, so alpha sits at 3, 7, 11 and so on. The
        // result has one entry per pixel in reading order, the order in which projectedSquare()
        // lists its pixels.
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            covered.push_back(pixels[i] > 0.5f ? 1 : 0);
        return covered;
    }

    static int count(const std::vector<int>& covered)
    {
        // The entries are 0 or 1, so their sum is the number of covered pixels.
        int total = 0;
        for (int value : covered)
            total += value;
        return total;
    }

    // The square's corners projected through the default screen matrix of a
    // 64 × 64 frame (object at (5, -3, 0), one unit 100 pixels, y flipped by
    // the loader), and the pixels whose centres lie inside.
    static std::vector<int> projectedSquare()
    {
        // At depth 0 the division by 1024 cancels the scale so that one world unit is one pixel,
        // with the world origin at pixel 32. In x, -0.05 and 0.15 become -5 and 15, plus 5 is 0
        // and 20, so the edges lie at 32 and 52. In y, -0.1 and 0.1 become -13 and 7, so they lie
        // at 19 and 39. Centres from 32.5 to 51.5 and 19.5 to 38.5 fall inside, which is 20 × 20
        // pixels, and no centre lies on an edge.
        const std::string text = TestSupport::runPython(R"(
import numpy as np
w = h = 64
def translation(x, y, z):
    m = np.eye(4, dtype=np.float32); m[3, :3] = (x, y, z); return m
pos = (5.0, -3.0, 0.0)
proj = np.zeros((4, 4), dtype=np.float32)
proj[0, 0] = 2048 / w; proj[1, 1] = -2048 / h; proj[2, 3] = 1; proj[3, 2] = 51.2
screen = translation(-pos[0], -pos[1], 1024) @ proj @ translation(2 * pos[0] / w, -2 * pos[1] / h, 0)
world = np.diag(np.array([100, 100, 100, 1], dtype=np.float32)) @ translation(*pos)
corners = np.array([[-0.05, 0.1, 0, 1], [0.15, 0.1, 0, 1], [0.15, -0.1, 0, 1], [-0.05, -0.1, 0, 1]], dtype=np.float32)
clip = corners @ world @ screen
ndc = clip[:, :2] / clip[:, 3:4]
px = (ndc[:, 0] + 1) / 2 * w
py = (1 - ndc[:, 1]) / 2 * h
cx = np.arange(w) + 0.5
cy = np.arange(h) + 0.5
inside = (cx[None, :] > px.min()) & (cx[None, :] < px.max()) & (cy[:, None] > py.min()) & (cy[:, None] < py.max())
print(' '.join(str(int(v)) for v in inside.reshape(-1)))
)",
                                                        "");
        std::vector<int> covered;
        for (float value : TestSupport::parseFloats(text))
            covered.push_back(static_cast<int>(value));
        return covered;
    }

    TestSupport::TempFolder folder;
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
    std::shared_ptr<Effect::ModelLoad> model;
    std::shared_ptr<Effect::VideoOutput> output;
    std::shared_ptr<Edit::Object> object;
    std::unique_ptr<Media::RenderBuffer> frame;
    Render::RenderObject render;
    std::wstring squarePath;
};

TEST_F(ModelLoadTest, SquareModelCoversTheProjectedPixelsInItsMaterialColour)
{
    model->file.path = squarePath;
    // No prepareVideo has run here, so inputVideo must be able to load the model by itself.
    EXPECT_EQ(model->inputVideo(render), nullptr);
    const std::vector<int> expected = projectedSquare();
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kSize * kSize));
    // Pins the projection to 20 × 20 pixels, so the comparison below can't pass with two empty
    // pictures.
    EXPECT_EQ(count(expected), 400);
    EXPECT_EQ(coverage(), expected);
    // Inside: the material's diffuse colour, opaque.
    const std::vector<float> pixels = frame->texture->readFloat();
    // Row 29 and column 42 lie in the middle of rows 19 to 38 and columns 32 to 51. With four
    // floats per pixel that is index 7592.
    const std::size_t centre = (29 * kSize + 42) * 4;
    TestSupport::expectHalfNear({pixels.begin() + centre, pixels.begin() + centre + 4}, {1.0f, 0.5f, 0.25f, 1.0f});
    // The context comes back unchanged apart from the 3-D flag.
    EXPECT_EQ(render.scaleX, 1.0f);
    EXPECT_EQ(render.alpha, 1.0f);
    EXPECT_EQ(render.vertexList, nullptr);
    EXPECT_EQ(render.cameraSpace, 1);
}

TEST_F(ModelLoadTest, PlainAndAdjustedModelsOfOneFileAreTwoCacheEntries)
{
    model->file.path = squarePath;
    model->prepareVideo(render);
    model->inputVideo(render);
    model->adjustCoordinates.value = true;
    // The star in front of the path is what gives the adjusted model a key of its own. Without it
    // the second load would find the plain model under the same name.
    EXPECT_EQ(model->getCacheName(), L"*" + squarePath);
    model->prepareVideo(render);
    model->inputVideo(render);
    auto& store = caches.getModelCache().getStore();
    const auto plain = store.find({squarePath, 0});
    const auto adjusted = store.find({L"*" + squarePath, 0});
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(adjusted, nullptr);
    EXPECT_NE(plain, adjusted);
    // The adjusted model is mirrored in depth, with each triangle reversed.
    ASSERT_EQ(plain->groups.size(), 1u);
    ASSERT_EQ(adjusted->groups.size(), 1u);
    // The faces 1 2 3 and 1 3 4 give six vertices. Reversing each triangle turns them into 3 2 1
    // and 4 3 1, so corner 1, first in the plain list, is last in the adjusted one. Its normal
    // points along depth, so mirroring flips the sign of nz and leaves x alone.
    EXPECT_EQ(plain->groups[0].vertices[0].x, adjusted->groups[0].vertices[5].x);
    EXPECT_EQ(plain->groups[0].vertices[0].nz, -adjusted->groups[0].vertices[5].nz);
    // Both draw the same square here, since it lies at depth 0.
    EXPECT_EQ(coverage(), projectedSquare());
}

TEST_F(ModelLoadTest, FilterRunsOnceOnAStandInPixelAndTheModelIsStillDrawn)
{
    auto filter = std::make_shared<RecordingFilter>();
    // The filter is handed over only by way of the object, which inputVideo reaches through the
    // render context.
    object->effects.push_back(filter);
    model->file.path = squarePath;
    model->inputVideo(render);
    ASSERT_EQ(filter->sizes.size(), 1u);
    EXPECT_EQ(filter->sizes[0], std::make_pair(1u, 1u));
    EXPECT_EQ(count(coverage()), 400);

    // A disabled filter is no filter: no stand-in pass.
    filter->sizes.clear();
    filter->disable = true;
    model->inputVideo(render);
    EXPECT_TRUE(filter->sizes.empty());
}

TEST_F(ModelLoadTest, MissingAndBrokenFilesDrawNothingAndReportNothing)
{
    // The face names vertex 99 where the file has three, so the file opens but can't give a valid
    // model. The other path, absent.obj, is never written.
    folder.write("broken.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99\n");
    // Has to exist before the first load, or messages from that load would be missed.
    TestSupport::LogCapture log;
    for (const auto& path : {folder.path() / "absent.obj", folder.path() / "broken.obj"}) {
        model->file.path = path.wstring();
        model->prepareVideo(render);
        EXPECT_EQ(model->inputVideo(render), nullptr);
    }
    EXPECT_EQ(count(coverage()), 0);
    for (const auto& line : log.lines())
        EXPECT_NE(line.function, "Dialog::postError") << line.message;
    // No path: nothing is looked up.
    model->file.path.clear();
    EXPECT_EQ(model->inputVideo(render), nullptr);
}

TEST_F(ModelLoadTest, DroppedObjFilesReplaceThePathAndOthersAreRefused)
{
    struct Case {
        const wchar_t* path;
        bool accepted;
    };
    // The ending is compared without regard to case, must be the last one in the name, and needs
    // its dot: d.obj.txt and objfile both fail.
    for (const Case& c : {Case{L"/m/a.obj", true}, Case{L"/m/B.OBJ", true}, Case{L"/m/c.png", false},
                          Case{L"/m/d.obj.txt", false}, Case{L"/m/objfile", false}})
        EXPECT_EQ(model->acceptFile(0, c.path), c.accepted) << c.path;

    const std::wstring dropped = L"%AppInstall%/models/ship.OBJ";
    ItemEvent event;
    event.type = 2;
    // The event carries the path as a bare address in an integer, so the string must stay alive
    // and unchanged until itemEvent has returned.
    event.value = reinterpret_cast<std::intptr_t>(dropped.c_str());
    EXPECT_TRUE(model->itemEvent(event));
    std::wstring expanded = dropped;
    System::FileName::expandVariable(expanded);
    // Makes sure the variable really was replaced. Otherwise the next check would also pass for a
    // model that stored the dropped path as it came.
    EXPECT_NE(expanded, dropped);
    EXPECT_EQ(model->file.path, expanded);
    EXPECT_EQ(model->getDisplayName(), L"ship.OBJ");

    ItemEvent tip;
    // The tip shows the path stored by the drop above, so this step depends on that one.
    tip.type = Effect::ModelLoad::kShowPathEvent;
    EXPECT_TRUE(model->itemEvent(tip));
    EXPECT_EQ(Window::ToolTips::current().text, expanded);
    EXPECT_EQ(Window::ToolTips::current().timeout, -1);

    ItemEvent other;
    other.type = 1;
    EXPECT_FALSE(model->itemEvent(other));
}

TEST_F(ModelLoadTest, ItemsAndNameOfANewModelObject)
{
    // With no path set the name is a general one; once a file is dropped, as in the test above,
    // the file's own name takes its place.
    EXPECT_EQ(model->getDisplayName(), L"モデルファイル");
    EXPECT_EQ(model->type, Effect::EffectType::Input);
    EXPECT_EQ(model->media, Effect::EffectMedia::Video);
    ASSERT_EQ(model->items.size(), 2u);
    EXPECT_EQ(model->file.filter, Effect::SourceTables::kObjFileFilter);
    EXPECT_FALSE(model->adjustCoordinates.value);
    // create() hands back a base pointer, so the cast is what proves that the new object is a
    // model too.
    EXPECT_NE(std::dynamic_pointer_cast<Effect::ModelLoad>(model->create()), nullptr);
}

} // namespace
