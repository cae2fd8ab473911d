// The camera control without a GPU: its current camera from the items, the
// free view's reach, the order of its opening and closing work against
// recording filters of its chain, the guide geometry, and its anchors and
// orbit drags.
#include "effect/object/CameraControl.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "window/WindowMouseService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::CameraControl;
using Effect::CameraView;
using Journal = std::vector<std::string>;

// The closing passes and the cursor recorded instead of run.
class RecordingCamera : public CameraControl {
public:
    explicit RecordingCamera(Journal& journal) : journal(journal) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<RecordingCamera>(journal); }
    Journal& journal;

protected:
    void lightScope(Render::RenderObject&, const std::array<CornerVector, 4>&) override { journal.push_back("lights"); }
    void drawGuides(Render::RenderObject& object) override
    {
        journal.push_back("guides");
        CameraControl::drawGuides(object);
    }
    void resolveScope(Render::RenderObject&) override { journal.push_back("resolve"); }
    void showNotAllowedCursor() override
    {
        journal.push_back("not allowed");
        CameraControl::showNotAllowedCursor();
    }
};

// A light or camera-script stand-in on the camera's own object (media 4):
// its frame-time hook moves the camera's eye back to z = -2048, as a camera
// script may.
class CameraFilter : public Effect::EffectBase {
public:
    CameraFilter(Journal& journal, CameraControl*& camera)
        : EffectBase(L"カメラフィルタ", Effect::EffectType::Filter, Effect::EffectMedia::Camera),
          journal(journal),
          camera(camera)
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    void prepareVideo(Render::RenderObject&) override
    {
        journal.push_back("hook");
        camera->currentCamera.eye[2] = -2048.0f;
    }
    void controlVideo(Render::RenderObject&) override { journal.push_back("filter"); }
    Journal& journal;
    CameraControl*& camera;
};

// A 1920 × 1080 scene with the camera on layer 3 (index 2), frames 0 to 99
// with one section boundary at 40.
struct CameraFixture {
    Journal journal;
    Edit::Scene scene{0};
    CameraControl* cameraPointer = nullptr;
    std::shared_ptr<RecordingCamera> camera = std::make_shared<RecordingCamera>(journal);
    std::shared_ptr<CameraFilter> filter = std::make_shared<CameraFilter>(journal, cameraPointer);
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::RenderVideoWorker worker;
    Anchor::AnchorList anchors;

    CameraFixture()
    {
        scene.setFrameSize(1920, 1080);
        cameraPointer = camera.get();
        object->start = 0;
        object->end = 99;
        object->sectionOffsets = {40};
        object->layerIndex = 2;
        object->effects = {camera};
        scene.addObject(object);
    }

    Render::RenderObject context(std::int32_t frame = 0, bool withAnchors = false)
    {
        Render::RenderObject made;
        made.scene = &scene;
        made.frame = frame;
        made.time = frame;
        made.layerIndex = 2;
        made.setCurrentObject(object.get());
        made.videoWorker = &worker;
        made.anchorList = withAnchors ? &anchors : nullptr;
        return made;
    }

    // The opening call; returns the context as the section keeps it for the
    // scope (the camera object set by the call).
    Render::RenderObject open(std::int32_t frame = 0, bool withAnchors = false)
    {
        Render::RenderObject made = context(frame, withAnchors);
        camera->controlVideo(made);
        return made;
    }
};

void put(Effect::EffectItemNumber& item, double value)
{
    item.setValue(value, 0);
}

TEST(CameraControl, KindBytesItemsAndDefaults)
{
    CameraControl camera;
    EXPECT_EQ((std::vector<int>{camera.type, camera.media, camera.objectClass}), (std::vector<int>{4, 1, 4}));
    std::vector<std::wstring> names;
    for (const auto* item : camera.items)
        names.push_back(item->name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"X", L"Y", L"Z", L"Group", L"目標X", L"目標Y", L"目標Z", L"Group2",
                                                L"目標レイヤー", L"傾き", L"視野角", L"対象レイヤー数"}));
    EXPECT_EQ(camera.z.toString(), "-1024.00");
    EXPECT_EQ(camera.getLayerRange(), &camera.layerRange);
}

TEST(CameraControl, FieldOfViewGivesTheFocalDistance)
{
    EXPECT_EQ(CameraControl::focalFor(0, 1080), 1024.0f);
    EXPECT_EQ(CameraControl::focalFor(0, 17), 1024.0f);
    EXPECT_NEAR(CameraControl::focalFor(90, 1080), 540.0f, 1e-3);
    EXPECT_NEAR(CameraControl::focalFor(60, 1080), 540.0f * std::sqrt(3.0f), 1e-2);

    CameraFixture f;
    put(f.camera->fieldOfView, 90);
    f.open();
    EXPECT_NEAR(f.camera->currentCamera.focal, 540.0f, 1e-3);
    EXPECT_NEAR(f.camera->viewProjectionMatrix.at(3, 2), 27.0f, 1e-4) << "clip z = focal / 20";
}

TEST(CameraControl, CurrentCameraFromTheItemsAndItsOwnLayerAsTarget)
{
    CameraFixture f;
    put(f.camera->x, 10), put(f.camera->y, -20), put(f.camera->z, -500);
    put(f.camera->targetX, 1), put(f.camera->targetY, 2), put(f.camera->targetZ, 3);
    put(f.camera->tilt, 15);
    auto context = f.context();
    // No object on the followed layer: the target is the offset alone.
    put(f.camera->targetLayer, 1);
    EXPECT_EQ(f.camera->getTargetPosition(context), (std::array<float, 4>{1, 2, 3, 1}));
    // The camera's own layer: its position plus the offset.
    put(f.camera->targetLayer, 3);
    EXPECT_EQ(f.camera->getTargetPosition(context), (std::array<float, 4>{11, -18, -497, 1}));

    f.camera->controlVideo(context);
    const CameraView& current = f.camera->currentCamera;
    EXPECT_EQ(current.eye, (CameraView::Vector{10, -20, -500, 1}));
    EXPECT_EQ(current.target, (CameraView::Vector{11, -18, -497, 1}));
    EXPECT_EQ(current.tilt, 15.0f);
    EXPECT_EQ(current.focal, 1024.0f);
    EXPECT_EQ(f.camera->direction, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(context.cameraObject, f.object) << "the scope's objects see the camera";
}

TEST(CameraControl, EyeOnTheTargetLooksAlongPlusZ)
{
    CameraFixture f;
    put(f.camera->z, 0);
    f.open();
    EXPECT_EQ(f.camera->direction, (std::array<float, 3>{0, 0, 1}));
    const auto p = Media::transform({0, 0, 100, 1}, f.camera->viewProjectionMatrix);
    EXPECT_NEAR(p[0] / p[3], 0.0f, 1e-6);
    EXPECT_NEAR(p[1] / p[3], 0.0f, 1e-6);
}

TEST(CameraControl, DefaultCameraPlacesFlatPointsLikeTheScreenMatrix)
{
    CameraFixture f;
    f.open();
    Effect::OutputView flat;
    for (const auto& point : {std::array<float, 3>{0, 0, 0}, {300, -200, 0}, {-960, 540, 0}}) {
        flat.positionX = point[0], flat.positionY = point[1];
        const auto a = Media::transformPoint(point, Render::RenderObject::getScreenMatrix(flat, 1920, 1080));
        const auto b = Media::transformPoint(point, f.camera->viewProjectionMatrix);
        EXPECT_NEAR(a[0], b[0], 1e-6);
        EXPECT_NEAR(a[1], b[1], 1e-6);
        EXPECT_NEAR(a[2], b[2], 1e-8);
    }
}

TEST(CameraControl, FreeViewServesOnlyPreviewRequestsWithTheSettingOn)
{
    for (const int setting : {0, 1}) {
        for (const bool preview : {false, true}) {
            SCOPED_TRACE(testing::Message() << "setting " << setting << " preview " << preview);
            CameraFixture f;
            f.worker.cameraFreeView = setting;
            CameraView free;
            free.eye = {500, 100, -300, 1};
            free.target = {0, 50, 0, 1};
            CameraControl::writeFreeView(f.scene, free);
            const auto context = f.open(0, preview);
            const bool used = setting == 1 && preview;
            EXPECT_EQ(f.camera->freeView, used);
            EXPECT_EQ(f.camera->viewRecord.eye, used ? free.eye : f.camera->currentCamera.eye);
            EXPECT_EQ(f.camera->currentCamera.eye, (CameraView::Vector{0, 0, -2048 * 0 - 1024, 1}));
            EXPECT_EQ(context.anchorList, nullptr) << "the anchors come after the closing call";
        }
    }
}

TEST(CameraControl, OpeningRunsTheChainHookBeforeBuildingTheMatrix)
{
    CameraFixture f;
    f.object->effects.push_back(f.filter);
    f.camera->focusPoint = {1, 2, 3, 1};
    auto context = f.open();
    EXPECT_EQ(f.journal, Journal{"hook"});
    // The hook moved the eye to z = -2048: the matrix was built after it.
    const CameraView moved = f.camera->currentCamera;
    EXPECT_EQ(moved.eye[2], -2048.0f);
    EXPECT_EQ(f.camera->viewProjectionMatrix,
              moved.getViewMatrix() * CameraView::getProjectionMatrix(1024, 1920, 1080));
    EXPECT_EQ(f.camera->focusPoint, (std::array<float, 4>{})) << "cleared by the opening call";
    EXPECT_EQ(context.groupObject, nullptr);

    // Closing without lights: guides, resolve, then the filters' control.
    f.journal.clear();
    context.groupObject = std::make_shared<Edit::Object>();
    f.camera->controlVideo(context);
    EXPECT_EQ(f.journal, (Journal{"guides", "resolve", "filter"}));
    EXPECT_EQ(context.groupObject, nullptr);
}

// ---- guides ----

TEST(CameraControl, LineBehindTheNearPlaneIsDroppedAndACrossingOneCut)
{
    // The default camera's view-projection on a 100 × 100 frame: the near
    // plane is view depth 51.2, world z = -972.8.
    CameraView view;
    const Media::Matrix4 matrix = view.getViewMatrix() * CameraView::getProjectionMatrix(1024, 100, 100);
    const std::array<float, 4> viewport{50, 50, 1, 1};
    EXPECT_FALSE(CameraControl::drawLine({0, 0, -1000, 1}, {10, 0, -2000, 1}, matrix, viewport, 1));
    EXPECT_FALSE(CameraControl::drawLine({0, 0, -973, 1}, {10, 0, -5000, 1}, matrix, viewport, 1));

    // From the frame centre at z = 0 to a point behind the eye: the far end
    // is cut where w / z − 1 = 0, that is at the near plane's depth 1.
    const auto cut = CameraControl::drawLine({0, 0, 0, 1}, {0, 1000, -2048, 1}, matrix, viewport, 2);
    ASSERT_TRUE(cut);
    const auto& q = *cut;
    EXPECT_NEAR(q[2][2], 1.0f, 1e-4) << "depth 1 at the near plane";
    EXPECT_NEAR(q[3][2], 1.0f, 1e-4);
    // The quad is 2h pixels wide: the offset across the line is h pixels.
    const float widthPixels = std::hypot((q[1][0] - q[0][0]) * viewport[0], (q[1][1] - q[0][1]) * viewport[1]);
    EXPECT_NEAR(widthPixels, 4.0f, 1e-3);
    // A line in front: both ends where the matrix puts them, 2h wide too.
    const auto inFront = CameraControl::drawLine({-10, 5, 0, 1}, {20, 5, 0, 1}, matrix, viewport, 1.5f);
    ASSERT_TRUE(inFront);
    EXPECT_NEAR((*inFront)[0][0], -0.2f, 1e-5);
    EXPECT_NEAR((*inFront)[2][0], 0.4f, 1e-5);
    EXPECT_NEAR(((*inFront)[1][1] - (*inFront)[0][1]) * viewport[1], 3.0f, 1e-4);
}

TEST(CameraControl, GridNeedsAPositiveFiniteStep)
{
    EXPECT_EQ(CameraControl::gridLines(100, 200).size(), 10u) << "-200, -100, 0, 100, 200, both ways";
    for (const float step : {0.0f, -5.0f, std::nanf(""), INFINITY})
        EXPECT_TRUE(CameraControl::gridLines(step, 200).empty()) << step;
    EXPECT_LE(CameraControl::gridLines(1e-7f, 1e9f).size(), 4u) << "a step that cannot move the line ends the grid";
}

// A grid of far more lines each way than the frame has pixels around its
// edge (2 × (1920 + 1080)) keeps the lines the view can show, at their places
// on the grid, and no more than that many of them each way. Seen 45 degrees
// down onto the floor, the lines of a grid of step 1 over ±100000 that reach
// the frame are a few thousand: all of them are kept, every one a line of
// the grid, and the rest left out. Seen along the floor, from the default
// camera's eye on it, lines reach the frame from everywhere: those of the
// finest grids are thinned out.
TEST(CameraControl, AGridOfMoreLinesThanTheFrameCanTellApartKeepsTheLinesInViewAndNoMore)
{
    CameraFixture f;
    constexpr std::size_t kMostEachWay = 2 * (1920 + 1080) + 1;
    const auto gridOf = [&](float step, float range) {
        f.scene.gridStep = step;
        f.scene.gridRange = range;
        auto preview = f.open(0, true);
        preview.anchorList = &f.anchors;
        return f.camera->collectGuides(preview);
    };
    // Lines along z (at x = v) and along x (at z = v).
    const auto split = [](const std::vector<CameraControl::GuideLine>& lines) {
        std::array<std::vector<float>, 2> ways;
        for (const auto& line : lines)
            ways[line.from[0] == line.to[0] ? 0 : 1].push_back(line.from[0] == line.to[0] ? line.from[0]
                                                                                          : line.from[2]);
        return ways;
    };

    put(f.camera->y, -500);
    put(f.camera->z, -500);
    const auto seen = split(gridOf(1, 100000));
    ASSERT_LT(seen[0].size() + seen[1].size(), 2 * kMostEachWay);
    // What the whole grid would draw: each line's quad reaching the frame.
    const std::array<float, 4> viewport{960, 540, 1, 1};
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way == 0 ? "lines along z" : "lines along x");
        std::vector<float> drawn;
        for (int v = -100000; v <= 100000; ++v) {
            const float at = static_cast<float>(v);
            const std::array<float, 4> from =
                way == 0 ? std::array<float, 4>{at, 0, -100000, 1} : std::array<float, 4>{-100000, 0, at, 1};
            const std::array<float, 4> to =
                way == 0 ? std::array<float, 4>{at, 0, 100000, 1} : std::array<float, 4>{100000, 0, at, 1};
            const auto quad = CameraControl::drawLine(from, to, f.camera->viewProjectionMatrix, viewport, 1.0f);
            if (quad && !CameraControl::guideTriangles(*quad, 1920, 1080).empty())
                drawn.push_back(at);
        }
        ASSERT_GT(drawn.size(), 100u);
        const std::vector<float>& kept = seen[static_cast<std::size_t>(way)];
        for (float v : drawn)
            EXPECT_NE(std::find(kept.begin(), kept.end(), v), kept.end()) << "line at " << v << " left out";
        for (float v : kept)
            EXPECT_EQ(v, std::round(v)) << "a line of the grid";
        // The lines in view, and those passing within a few pixels of the
        // frame and a line either side.
        EXPECT_LE(kept.size(), drawn.size() + drawn.size() / 50 + 4);
    }

    // Seen along the floor: at most the frame's edge each way, for the
    // finest grids too.
    put(f.camera->y, 0);
    put(f.camera->z, -1024);
    for (const float step : {0.01f, 0.001f}) {
        SCOPED_TRACE(step);
        const auto along = split(gridOf(step, 10000));
        EXPECT_GT(along[0].size(), kMostEachWay / 2);
        EXPECT_LE(along[0].size(), kMostEachWay);
        EXPECT_LE(along[1].size(), kMostEachWay);
    }
}

TEST(CameraControl, GuidesNeedAnAnchorListAndTheGridItsSetting)
{
    CameraFixture f;
    f.scene.gridStep = 5000;
    f.scene.gridRange = 10000;
    auto preview = f.open(0, true);
    preview.anchorList = &f.anchors;
    EXPECT_EQ(f.camera->collectGuides(preview).size(), 10u);
    f.worker.cameraGrid = 0;
    EXPECT_TRUE(f.camera->collectGuides(preview).empty());
    f.worker.cameraGrid = 1;
    f.scene.gridStep = 0;
    EXPECT_TRUE(f.camera->collectGuides(preview).empty()) << "step 0 returns with no grid";
    f.scene.gridStep = 5000;
    auto exported = f.open();
    EXPECT_TRUE(f.camera->collectGuides(exported).empty());
    // The focused camera adds the three axes through its target.
    f.scene.setFocusObject(f.object);
    EXPECT_EQ(f.camera->collectGuides(preview).size(), 13u);
    EXPECT_EQ(f.camera->focusPoint, (std::array<float, 4>{0, 0, 0, 1}));
}

// A horizontal quad across a 1920-pixel screen and beyond: the part off the
// screen is dropped, the rest cut into pieces of at most 128 pixels whose u
// runs on along the whole line and whose depth is the quad's.
TEST(CameraControl, GuideLinesAreCutIntoScreenPieces)
{
    const float z = 0.05f;
    // From x = -3 (off the left edge) to x = 1 (the right edge), 2 pixels
    // high on a 1080-pixel screen.
    const CameraControl::LineQuad quad{
        {{-3.0f, -1.0f / 540, z, 1}, {-3.0f, 1.0f / 540, z, 1}, {1.0f, -1.0f / 540, z, 1}, {1.0f, 1.0f / 540, z, 1}}};
    const auto records = CameraControl::guideTriangles(quad, 1920, 1080);
    ASSERT_EQ(records.size() % 6, 0u);
    const std::size_t pieces = records.size() / 6;
    EXPECT_EQ(pieces, 16u) << "about 1921 visible pixels in pieces of at most 128";
    EXPECT_NEAR(records.front().u, 0.5f, 0.001f) << "u counts from the line's own start";
    EXPECT_FLOAT_EQ(records.back().u, 1.0f);
    for (std::size_t i = 0; i + 1 < pieces; ++i)
        EXPECT_FLOAT_EQ(records[i * 6 + 2].u, records[(i + 1) * 6].u) << "pieces meet";
    for (const auto& r : records) {
        EXPECT_FLOAT_EQ(r.z, z);
        EXPECT_FLOAT_EQ(r.alpha, 1.0f);
        EXPECT_TRUE(r.v == 0.0f || r.v == 1.0f);
    }
    // Wholly off the screen: nothing.
    const CameraControl::LineQuad away{{{2.0f, 0, z, 1}, {2.0f, 0.01f, z, 1}, {3.0f, 0, z, 1}, {3.0f, 0.01f, z, 1}}};
    EXPECT_TRUE(CameraControl::guideTriangles(away, 1920, 1080).empty());
}

// One horizontal and one vertical line through the screen centre: the
// horizontal's pieces share a batch (neighbours only touch), and so do the
// vertical's pieces away from the crossing; the piece on the crossing opens
// a new batch, and nothing else does.
TEST(CameraControl, GuideBatchesBreakOnlyWhereLinesCross)
{
    const float z = 0.05f, h = 1.0f / 540, w = 1.0f / 960;
    const CameraControl::LineQuad across{{{-1, -h, z, 1}, {-1, h, z, 1}, {1, -h, z, 1}, {1, h, z, 1}}};
    const CameraControl::LineQuad down{{{w, -1, z, 1}, {-w, -1, z, 1}, {w, 1, z, 1}, {-w, 1, z, 1}}};
    auto records = CameraControl::guideTriangles(across, 1920, 1080);
    const std::size_t second = records.size() / 6;
    const auto more = CameraControl::guideTriangles(down, 1920, 1080);
    records.insert(records.end(), more.begin(), more.end());
    EXPECT_TRUE(CameraControl::guideBatchStarts(records, {0}, 1920, 1080).size() >= 1)
        << "read as one line its halves still cross";
    const auto starts = CameraControl::guideBatchStarts(records, {0, second}, 1920, 1080);
    ASSERT_FALSE(starts.empty());
    EXPECT_GT(starts.front(), second) << "the vertical's first pieces fit the first batch";
    EXPECT_LE(starts.size(), 2u) << "one break at the crossing, at most one after it";
}

// ---- anchors ----

const Anchor::AnchorItem* anchorOfType(const Anchor::AnchorList& list, std::int32_t type)
{
    for (const auto& item : list.items)
        if (item.type == type)
            return &item;
    return nullptr;
}

TEST(CameraControl, ButtonAndOrbitAnchor)
{
    struct Case {
        const char* name;
        std::int32_t frame;
        bool freeView;
        bool moving;
        std::int32_t bitmap;
        std::int32_t id;
    };
    const Case cases[] = {
        {"start", 0, false, false, CameraControl::kButtonEditable, 0},
        {"inside the first section", 10, false, false, CameraControl::kButtonEditable, 100000000},
        {"on the boundary", 40, false, false, CameraControl::kButtonEditable, 1},
        {"end frame", 99, false, false, CameraControl::kButtonEditable, 2},
        {"moving, between points", 10, false, true, CameraControl::kButtonLocked, 100000000},
        {"free view", 10, true, false, CameraControl::kButtonFreeView, 100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFixture f;
        f.worker.cameraFreeView = c.freeView ? 1 : 0;
        put(f.camera->x, 30), put(f.camera->z, -1000);
        if (c.moving) {
            f.camera->x.values.push_back(10000);
        }
        auto context = f.open(c.frame, true);
        context.anchorList = &f.anchors;
        f.camera->updateAnchor(context, 0, 0);
        const auto* button = anchorOfType(f.anchors, Anchor::AnchorType::Button);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->id, 200000001);
        EXPECT_EQ(button->index, c.bitmap);
        // The movie-camera entry of the style bitmaps (2, grey, in free view).
        EXPECT_EQ(button->styleBitmap, c.bitmap);
        EXPECT_EQ(button->icon, nullptr);
        const auto* orbit = anchorOfType(f.anchors, Anchor::AnchorType::Background);
        ASSERT_TRUE(orbit);
        EXPECT_TRUE(orbit->flags & (1u << 30));
        EXPECT_EQ(orbit->id, c.id);
        EXPECT_EQ(orbit->matrix, f.camera->viewProjectionMatrix);
        if (!c.freeView && !c.moving) {
            // Eye (30, 0, -1000) looking at the origin: pitch π/2, yaw of
            // (30, −1000), distance |d|.
            EXPECT_NEAR(orbit->auxPoint[0], 1.5707963f, 1e-6);
            EXPECT_NEAR(orbit->auxPoint[1], std::atan2(30.0f, -1000.0f), 1e-6);
            EXPECT_NEAR(orbit->auxPoint[2], std::hypot(30.0f, 1000.0f), 1e-3);
            EXPECT_EQ(orbit->auxPoint[3], 0.0f);
        }
    }
    // Without the first-camera permission there is no button.
    CameraFixture f;
    auto context = f.open(0, true);
    context.anchorList = &f.anchors;
    context.firstCamera = 0;
    f.camera->updateAnchor(context, 0, 0);
    EXPECT_FALSE(anchorOfType(f.anchors, Anchor::AnchorType::Button));
}

Anchor::AnchorEvent orbitEvent(CameraFixture& f, std::int32_t frame)
{
    auto context = f.open(frame, true);
    context.anchorList = &f.anchors;
    f.camera->updateAnchor(context, 0, 0);
    const auto* orbit = anchorOfType(f.anchors, Anchor::AnchorType::Background);
    Anchor::AnchorEvent event;
    event.type = Anchor::AnchorEvent::RightDragStep;
    event.object = f.object;
    event.effect = f.camera;
    event.id = orbit->id;
    event.flags = orbit->flags;
    event.matrix = orbit->matrix;
    event.startPoint = orbit->startPoint;
    event.currentPoint = orbit->currentPoint;
    event.auxPoint = orbit->auxPoint;
    return event;
}

TEST(CameraControl, OrbitKeepsPitchOffThePolesAndCtrlKeepsADistance)
{
    CameraFixture f;
    auto event = orbitEvent(f, 0);
    event.deltaY = 100000;
    EXPECT_TRUE(f.camera->anchorEvent(event));
    EXPECT_FLOAT_EQ(event.auxPoint[0], 3.1405928f);
    // The eye lands on the sphere about the target at the kept distance.
    const float pitch = 3.1405928f, yaw = event.auxPoint[1], distance = event.auxPoint[2];
    EXPECT_NEAR(f.camera->x.getValueOf(0), std::sin(pitch) * distance * std::sin(yaw), 0.01);
    EXPECT_NEAR(f.camera->y.getValueOf(0), std::cos(pitch) * distance, 0.01);
    EXPECT_NEAR(f.camera->z.getValueOf(0), std::sin(pitch) * distance * std::cos(yaw), 0.01);
    event.deltaY = -100000;
    f.camera->anchorEvent(event);
    EXPECT_FLOAT_EQ(event.auxPoint[0], 0.001f);

    event.ctrlKey = true;
    event.deltaY = -1000;
    f.camera->anchorEvent(event);
    EXPECT_EQ(event.auxPoint[2], 4.0f);
    EXPECT_NEAR(f.camera->y.getValueOf(0), std::cos(0.001f) * 4.0f, 0.01);
}

TEST(CameraControl, FreeViewOrbitMovesOnlyTheSceneViewAndKeepsItsTargetAway)
{
    CameraFixture f;
    f.worker.cameraFreeView = 1;
    CameraView free;
    free.eye = {0, 0, -100, 1};
    CameraControl::writeFreeView(f.scene, free);
    auto event = orbitEvent(f, 10);
    const std::string before = f.camera->x.toString() + f.camera->y.toString() + f.camera->z.toString();
    event.ctrlKey = true;
    event.deltaY = -100;
    f.camera->anchorEvent(event);
    const CameraView moved = CameraControl::readFreeView(f.scene);
    const float gap =
        std::hypot(moved.target[0] - moved.eye[0], moved.target[1] - moved.eye[1], moved.target[2] - moved.eye[2]);
    EXPECT_NEAR(gap, 256.0f, 1e-3);
    EXPECT_EQ(moved.eye[3], 1.0f);
    EXPECT_EQ(f.camera->x.toString() + f.camera->y.toString() + f.camera->z.toString(), before);
    EXPECT_TRUE(f.journal.empty());
}

TEST(CameraControl, DragWhereValuesMayNotChangeShowsTheNotAllowedCursor)
{
    Window::WindowMouseService mouse;
    CameraFixture f;
    // Two values (start and end) over two sections: the boundary between
    // them has no value of its own and is not editable.
    for (auto* item : {&f.camera->x, &f.camera->y, &f.camera->z})
        item->values.push_back(item->values.back());
    auto event = orbitEvent(f, 40);
    ASSERT_EQ(event.id, 1);
    EXPECT_FALSE(f.camera->canEditAnchorValues(event));
    const auto values = f.camera->z.values;
    event.deltaX = 50;
    f.camera->anchorEvent(event);
    EXPECT_EQ(f.camera->z.values, values);
    EXPECT_EQ(f.journal, Journal{"not allowed"});
    // The drag step that sent the event shows it when it ends.
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::CursorForbidden));

    // The end point and the start point stay editable.
    event.id = 2;
    EXPECT_TRUE(f.camera->canEditAnchorValues(event));
    event.id = 0;
    EXPECT_TRUE(f.camera->canEditAnchorValues(event));
    event.id = 100000000;
    EXPECT_FALSE(f.camera->canEditAnchorValues(event));
}

} // namespace
