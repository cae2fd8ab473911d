// The handles of 座標 and クリッピング on the preview: which anchors they add
// for a focused object, where they project (against a numpy transcription
// of the placement matrices), and what a drag changes.

#include "anchor/AnchorEffectSupport.h"
#include "anchor/AnchorEvent.h"
#include "anchor/AnchorTestSupport.h"
#include "effect/filter/BasicMove.h"
#include "effect/filter/ClipFilter.h"
#include "effect/object/CameraControl.h"
#include "media/RenderBuffer.h"
#include "window/WindowMouseService.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace AnchorEffectTest;
using namespace Anchor::AnchorType;
namespace Flag = Anchor::AnchorFlag;
using Anchor::AnchorId::WholeObject;

// The placement matrices, row vectors: a point p maps to p · M.
const char* const kMatrices = R"(
import sys
import numpy as np
f = np.float32
def T(x, y, z):
    m = np.eye(4, dtype=f); m[3, :3] = [x, y, z]; return m
def S(x, y, z):
    return np.diag([x, y, z, 1]).astype(f)
def R(axis, d):
    a = f(d) * f(0.0174532924); c, s = np.cos(a), np.sin(a); m = np.eye(4, dtype=f)
    i, j = {'x': (1, 2), 'y': (2, 0), 'z': (0, 1)}[axis]
    m[i, i] = c; m[i, j] = s; m[j, i] = -s; m[j, j] = c; return m
def screen(px, py, w, h):
    p = np.zeros((4, 4), dtype=f); p[0, 0] = f(2048) / f(w); p[1, 1] = f(-2048) / f(h); p[2, 3] = 1; p[3, 2] = f(51.2)
    return T(-px, -py, 1024) @ p @ T(f(2) * f(px) / f(w), f(-2) * f(py) / f(h), 0)
def ndc(point, m):
    c = np.append(np.asarray(point, dtype=f), f(1)) @ m
    return [c[0] / c[3], c[1] / c[3]]
)";

// The body can use f, T, S, R, screen and ndc from the matrices above. Whatever numbers it prints
// come back in print order, so callers index them by position.
std::vector<float> runMatrices(const std::string& body)
{
    return TestSupport::parseFloats(TestSupport::runPython(std::string(kMatrices) + body, ""));
}

// Writes the matrix row by row, the order reshape fills it in. Nine significant digits are enough
// to bring a float back exactly, so the transcription works with the same values as the code under
// test.
std::string matrixText(const Media::Matrix4& m)
{
    std::string text = "np.array([";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            text += fmt::format("{:.9g}, ", m.at(r, c));
    // The comma left behind the last number is allowed in a Python list.
    return text + "], dtype=f).reshape(4, 4)";
}

// The fixture adds a locked device, a 1920 × 1080 frame and a control of the same size to the
// scene. The usual path through a test is to place an object with the filter, build a context, let
// updateAnchor fill list, and take the handles from it; for drags, dragOf turns a handle into an
// event and anchorEvent changes the filter's items.
class FilterAnchorTest : public SceneFixture {
protected:
    // Created once for the suite. This runs before the first fixture is constructed, which matters
    // because the constructor already asks for the Direct3D device.
    static void SetUpTestSuite() { gpu_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete gpu_;
        gpu_ = nullptr;
    }
    FilterAnchorTest()
    {
        // Kept in a member, so the device stays locked for the whole test and not just for the
        // constructor.
        lock_ = std::make_unique<Media::Direct3DService::Lock>(*Media::Direct3DService::Get().device);
        frame_ = std::make_unique<Media::RenderBuffer>();
        frame_->width = 1920;
        frame_->height = 1080;
        // As large as the frame, so that drag offsets need no scaling; with another size the
        // distances expected below would no longer hold.
        control.videoRect = {0.0f, 0.0f, 1920.0f, 1080.0f};
    }

    // A drag step of (dx, dy) control pixels from the press on item, one
    // control pixel being one frame pixel.
    Anchor::AnchorEvent dragOf(const Anchor::AnchorItem& item, std::int32_t dx, std::int32_t dy)
    {
        // Matrix, points and flags are taken from the handle as updateAnchor left it, so the drag
        // is worked out against the placement on screen. The event is returned by value, and a
        // test may change its offset or type and send it again.
        Anchor::AnchorEvent event;
        event.control = &control;
        event.object = item.object;
        event.effect = item.effect;
        event.id = item.id;
        event.flags = item.flags;
        event.type = Anchor::AnchorEvent::DragStep;
        event.matrix = item.matrix;
        event.startPoint = item.startPoint;
        event.currentPoint = item.currentPoint;
        event.offsetX = dx;
        event.offsetY = dy;
        return event;
    }

    std::shared_ptr<TestInput> input = std::make_shared<TestInput>();
    std::shared_ptr<TestOutput> output = std::make_shared<TestOutput>();
    std::unique_ptr<Media::RenderBuffer> frame_;
    Window::WindowMouseService mouse;
    AnchorTest::TestAnchorControl control;

private:
    static inline TestSupport::GpuServices* gpu_ = nullptr;
    std::unique_ptr<Media::Direct3DService::Lock> lock_;
};

// ---------------------------------------------------------------- 座標

TEST_F(FilterAnchorTest, MovingPositionGetsItsHandleSectionHandlesAndPath)
{
    auto move = std::make_shared<Effect::BasicMove>();
    auto object = place(0, {input, output, move}, {30});
    scene().setFocusObject(object);
    setLinear(move->x, {0, 100, -50});
    Render::RenderObject context = contextFor(object, 10);
    // The filters ran first: the position holds the filter's share.
    move->filterVideo(context, nullptr);
    // Taken after the filter added its X: updateAnchor may use the position but has to leave it
    // unchanged, or the filter's share would count twice.
    const float before = context.positionX;
    move->updateAnchor(context, 64, 64);
    EXPECT_EQ(context.positionX, before);

    std::vector<std::int32_t> sections;
    const Anchor::AnchorItem* current = nullptr;
    // Two kinds of handle share this type. The one with the id WholeObject marks the current
    // position; the others carry the number of their section point: 0 for the start, 1 for frame
    // 30, 2 for the end.
    for (const Anchor::AnchorItem* item : ofType(list, MediumPoint)) {
        if (item->id == WholeObject) {
            current = item;
            continue;
        }
        // Comparing with the flag itself, not with zero, also demands every bit if the flag has
        // more than one.
        EXPECT_EQ(item->flags & Flag::SectionJump, Flag::SectionJump);
        sections.push_back(item->id);
    }
    ASSERT_NE(current, nullptr);
    // Frame 10 lies between two section points while X moves, so there is no stored value a drag
    // could change and the handle reacts to hovering alone.
    EXPECT_EQ(current->flags & Flag::HoverOnly, Flag::HoverOnly);
    EXPECT_EQ(sections, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(countType(list, Polyline), 1u);
    // The handle sits where the filter put the object: X at frame 10 is a
    // third of the way to 100.
    const auto expected =
        runMatrices(fmt::format("print(*ndc([{}, 0, 0], screen(0, 0, 1920, 1080)))", move->x.getValue(context)));
    // Handle points are in normalised device coordinates: X is about 33.3 here, and over half the
    // frame's width, 960, that is about 0.035.
    EXPECT_NEAR(current->points[0][0], expected[0], 1e-5);
    EXPECT_NEAR(current->points[0][1], expected[1], 1e-5);

    // Two values over two sections: no handle for the inner point.
    list.clear();
    setLinear(move->x, {0, 100});
    // The filter is not run for this context, because only the ids are compared and not where the
    // handles lie.
    Render::RenderObject again = contextFor(object, 10);
    move->updateAnchor(again, 64, 64);
    sections.clear();
    for (const Anchor::AnchorItem* item : ofType(list, MediumPoint))
        if (item->id != WholeObject)
            sections.push_back(item->id);
    // The end keeps the id 2 although handle 1 is missing, so ids are section point numbers and
    // not a running count.
    EXPECT_EQ(sections, (std::vector<std::int32_t>{0, 2}));
}

TEST_F(FilterAnchorTest, PathPointAtAFractionalFrameMatchesTheTranscription)
{
    auto move = std::make_shared<Effect::BasicMove>();
    auto object = place(0, {input, output, move}, {30});
    setLinear(move->x, {0, 100, -50});
    setLinear(move->y, {20, -40, 0});
    // Stored values are whole numbers, multiplied by the item's denominator; this one reads back
    // as 300.
    move->z.values = {Effect::nearest(300 * move->z.denominator)};
    output->x.values = {Effect::nearest(15 * output->x.denominator)};
    // The context stands at frame 0 while the transform is asked for 10.5, so the result has to
    // follow the frame argument and not the context's own time.
    Render::RenderObject context = contextFor(object, 0);
    // These are clip coordinates before the division by w, which is why four components are
    // compared. The output's 15 is expected on top of the filter's X.
    const Anchor::Float4 clip = move->getAnchorTransform(context, 10.5);
    const double x = move->x.getValueAt(context, 10.5);
    const double y = move->y.getValueAt(context, 10.5);
    const auto expected = runMatrices(
        fmt::format("c = np.array([{}, {}, 300, 1], dtype=f) @ screen(0, 0, 1920, 1080)\nprint(*c)", 15 + x, y));
    ASSERT_EQ(expected.size(), 4u);
    // The tolerance grows with the value, since w is about 1324 here (300 + 1024); for components
    // below 1 it stays at 0.001.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(clip[k], expected[k], 1e-3 * std::max(1.0f, std::fabs(expected[k]))) << k;
}

TEST_F(FilterAnchorTest, DragUnderATurnedCameraMovesTheHandleWithTheCursorInDepthToo)
{
    auto move = std::make_shared<Effect::BasicMove>();
    auto object = place(1, {input, output, move});
    scene().setFocusObject(object);
    auto camera = std::make_shared<Effect::CameraControl>(L"カメラ制御", Effect::EffectType::Control,
                                                          Effect::EffectMedia::Camera);
    auto cameraObject = place(0, {camera});
    // The camera's matrix is assigned directly, with the screen projection already multiplied in,
    // so nothing has to be rendered first.
    camera->viewProjectionMatrix = Media::Matrix4::rotationX(20.0f) * Media::Matrix4::rotationY(20.0f) *
                                   Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
    Render::RenderObject context = contextFor(object, 0);
    // The context from the scene may carry the fixture's group; without it the camera alone places
    // the handle.
    context.groupObject = nullptr;
    context.cameraObject = cameraObject;
    move->updateAnchor(context, 64, 64);
    const auto points = ofType(list, MediumPoint);
    // X, Y and Z do not move, so there are no section handles beside the current one.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0]->flags & Flag::HoverOnly, 0u);
    // The drag uses the item's matrix to get from the cursor back to a position, so it has to be
    // the one the picture is drawn with.
    EXPECT_EQ(points[0]->matrix, camera->viewProjectionMatrix);

    Anchor::AnchorEvent event = dragOf(*points[0], 40, 0);
    EXPECT_TRUE(move->anchorEvent(event));
    const Anchor::Float4 moved{static_cast<float>(move->x.getValueOf(0)), static_cast<float>(move->y.getValueOf(0)),
                               static_cast<float>(move->z.getValueOf(0)), 1.0f};
    // The drag runs parallel to the screen, and the turned camera sees that plane at an angle, so
    // a purely horizontal drag changes Z along with X.
    EXPECT_NE(move->x.getValueOf(0), 0.0);
    EXPECT_NE(move->z.getValueOf(0), 0.0);
    // The new position projects 40 pixels right of the old one (items keep
    // two decimals).
    const Anchor::Float4 start = Media::transform({0, 0, 0, 1}, camera->viewProjectionMatrix);
    const Anchor::Float4 end = Media::transform(moved, camera->viewProjectionMatrix);
    // The difference in normalised coordinates times half the frame's width, 960, is the distance
    // in pixels.
    EXPECT_NEAR((end[0] / end[3] - start[0] / start[3]) * 960.0f, 40.0f, 0.05f);
    EXPECT_NEAR(end[1] / end[3], start[1] / start[3], 1e-4f);
}

// ---------------------------------------------------------------- クリッピング

TEST_F(FilterAnchorTest, ClipHandlesOnlyForTheFocusedUnlockedObjectAndEditableMargins)
{
    auto clip = std::make_shared<Effect::ClipFilter>();
    auto object = place(0, {input, output, clip}, {30});
    // Each call empties list first, so it reports a single frame's handles and leaves them in list
    // for ids to read afterwards.
    const auto flagsAdded = [&](std::int32_t frame) {
        list.clear();
        Render::RenderObject context = contextFor(object, frame);
        clip->updateAnchor(context, 200, 100);
        // The mask 0x1E0 keeps the four bits 0x20, 0x40, 0x80 and 0x100, which tell the edges
        // apart, and drops the handles' other flags.
        std::vector<std::uint32_t> flags;
        for (const Anchor::AnchorItem* item : ofType(list, SmallPoint))
            flags.push_back(item->flags & 0x1E0u);
        return flags;
    };
    EXPECT_TRUE(flagsAdded(10).empty()); // not focused
    scene().setFocusObject(object);
    // The handles come in the order left, top, right, bottom, while the bits do not rise in that
    // order: top is 0x80 and right 0x40.
    EXPECT_THAT(flagsAdded(10), testing::ElementsAre(0x20u, 0x80u, 0x40u, 0x100u));
    clip->lock = true;
    EXPECT_TRUE(flagsAdded(10).empty());
    clip->lock = false;
    // The layer's lock hides the handles just as the effect's own does. Each lock is released
    // again before the next check, so that one cannot hide the effect of the other.
    scene().getLayerSlot(0).layer->lock = 1;
    EXPECT_TRUE(flagsAdded(10).empty());
    scene().getLayerSlot(0).layer->lock = 0;
    // 左 moving over the sections is editable only on a section point.
    setLinear(clip->left, {0, 10, 20});
    // Frame 10 is inside the first section, so the left handle is missing; the other margins hold
    // one value and can be edited at any frame.
    EXPECT_THAT(flagsAdded(10), testing::ElementsAre(0x80u, 0x40u, 0x100u));
    EXPECT_THAT(flagsAdded(30), testing::ElementsAre(0x20u, 0x80u, 0x40u, 0x100u));
    const auto ids = [&] {
        std::vector<std::int32_t> found;
        for (const Anchor::AnchorItem* item : ofType(list, SmallPoint))
            found.push_back(item->id);
        return found;
    };
    // Reads what flagsAdded(30) left in list.
    EXPECT_THAT(ids(), testing::Each(1)); // the section point at frame 30
    // The returned flags are not needed; the call refills list for the object's last frame.
    flagsAdded(90);
    EXPECT_THAT(ids(), testing::Each(2)); // the end point
}

TEST_F(FilterAnchorTest, ClipHandlesProjectAtThePicturesEdgesUnderTheFrameACameraAndAGroup)
{
    auto clip = std::make_shared<Effect::ClipFilter>();
    auto object = place(1, {input, output, clip});
    scene().setFocusObject(object);
    // The output places the picture at (30, -20) with twice its size, which the transcription
    // repeats as local.
    output->x.values = {Effect::nearest(30 * output->x.denominator)};
    output->y.values = {Effect::nearest(-20 * output->y.denominator)};
    output->zoom.values = {Effect::nearest(200 * output->zoom.denominator)};
    // With row vectors the left factor acts first, so the picture is enlarged and then moved. The
    // other way round the offset would be doubled to (60, -40).
    const std::string local = "local = S(2, 2, 2) @ T(30, -20, 0)\n";
    // The middles of the edges of a 200 × 100 picture around its centre: left, top, right, bottom.
    // In the frame case the right one lands at 100 × 2 + 30 = 230, and 230 / 960 is about 0.24.
    const std::string handles =
        "handles = [[-100, 0, 0], [0, -50, 0], [100, 0, 0], [0, 50, 0]]\n"
        "print(*[v for p in handles for v in ndc(p, m)])\n";

    auto camera = std::make_shared<Effect::CameraControl>(L"カメラ制御", Effect::EffectType::Control,
                                                          Effect::EffectMedia::Camera);
    auto cameraObject = place(0, {camera});
    camera->viewProjectionMatrix = Media::Matrix4::rotationX(20.0f) * Media::Matrix4::rotationY(-30.0f) *
                                   Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
    // The fixture's group object has its group control as the first effect. Its matrix is set by
    // hand, like the camera's, and is written out again as R and T in the group case.
    auto* group = dynamic_cast<Effect::GroupControl*>(groupObject->effects.front().get());
    group->worldMatrix = Media::Matrix4::rotationZ(30.0f) * Media::Matrix4::translation(100.0f, 0.0f, 0.0f);

    struct Case {
        const char* what;
        bool inGroup;
        bool filmed;
        // Python text that defines m, the whole way from the picture to the screen; the print of
        // the handles is appended to it.
        std::string matrix;
    };
    const Case cases[] = {
        // Without camera or group: the frame's projection, not the picture's.
        {"frame", false, false, local + "m = local @ screen(30, -20, 1920, 1080)\n"},
        {"group", true, false, local + "m = local @ R('z', 30) @ T(100, 0, 0) @ screen(0, 0, 1920, 1080)\n"},
        {"camera", false, true, local + "m = local @ " + matrixText(camera->viewProjectionMatrix) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Handles of the case before would otherwise be counted too and break the check for four.
        list.clear();
        Render::RenderObject context = contextFor(object, 0);
        // The size of this frame, 1920 × 1080, is the one given to screen in the transcription.
        context.frameBuffer = frame_.get();
        if (!c.inGroup)
            context.groupObject = nullptr;
        if (c.filmed)
            context.cameraObject = cameraObject;
        clip->updateAnchor(context, 200, 100);
        const auto points = ofType(list, SmallPoint);
        ASSERT_EQ(points.size(), 4u);
        const std::vector<float> expected = runMatrices(c.matrix + handles);
        ASSERT_EQ(expected.size(), 8u);
        for (std::size_t k = 0; k < 4; ++k) {
            // The expected values are a flat list of x and y pairs, so handle k has its x at 2k
            // and its y at 2k + 1.
            EXPECT_NEAR(points[k]->points[0][0], expected[2 * k], 1e-5) << k;
            EXPECT_NEAR(points[k]->points[0][1], expected[2 * k + 1], 1e-5) << k;
        }
    }
}

// A margin counts inwards from its edge, so dragging a handle towards the middle raises it and
// dragging it outwards lowers it. Frame and control have the same scale and nothing is zoomed, so
// one pixel of drag is one unit of margin.
TEST_F(FilterAnchorTest, DraggingAnEdgeHandleMovesItsMargin)
{
    auto clip = std::make_shared<Effect::ClipFilter>();
    auto object = place(1, {input, output, clip});
    scene().setFocusObject(object);
    clip->right.values = {30};
    Render::RenderObject context = contextFor(object, 0);
    context.groupObject = nullptr;
    context.frameBuffer = frame_.get();
    clip->updateAnchor(context, 200, 100);
    const auto points = ofType(list, SmallPoint);
    // The indices used below rely on the order left, top, right, bottom.
    ASSERT_EQ(points.size(), 4u);
    // 右 10 pixels right: 10 less.
    Anchor::AnchorEvent right = dragOf(*points[2], 10, 0);
    EXPECT_TRUE(clip->anchorEvent(right));
    EXPECT_NEAR(clip->right.getValueOf(0), 20.0, 1e-9);
    // 左 cannot go below 0: the stored point stays, so the way back counts
    // from where 左 stopped.
    Anchor::AnchorEvent left = dragOf(*points[0], -5, 0);
    EXPECT_TRUE(clip->anchorEvent(left));
    EXPECT_EQ(clip->left.getValueOf(0), 0.0);
    // The same event is sent again, so what the stopped step left in its points enters the result.
    // Offsets count from the press: 10 gives a margin of 10, not the 15 that would come from
    // counting from the cursor's place at -5.
    left.offsetX = 10;
    EXPECT_TRUE(clip->anchorEvent(left));
    EXPECT_NEAR(clip->left.getValueOf(0), 10.0, 1e-9);
    // 下 up by 4 grows it by 4; a click is not handled.
    Anchor::AnchorEvent bottom = dragOf(*points[3], 0, -4);
    EXPECT_TRUE(clip->anchorEvent(bottom));
    EXPECT_NEAR(clip->bottom.getValueOf(0), 4.0, 1e-9);
    bottom.type = Anchor::AnchorEvent::Click;
    EXPECT_FALSE(clip->anchorEvent(bottom));
}

} // namespace
