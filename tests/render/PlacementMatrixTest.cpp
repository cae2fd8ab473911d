// The placement matrices of an output view: the numbers the default
// projection must give, and all six functions against an independent numpy
// transcription of the placement rules.
#include "render/RenderObject.h"

#include "effect/object/CameraControl.h"

#include "render/FakeEffects.h"
#include "support/PythonOracle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Media::Matrix4;

// Gives the tests a camera whose viewProjectionMatrix they fill by hand, so the expected view is a
// matrix they already hold. create yields null, as the tests make their instances with
// make_shared.
class FakeCameraControl : public Effect::CameraControl {
public:
    FakeCameraControl() : CameraControl(L"カメラ制御", Effect::EffectType::Control, Effect::EffectMedia::Camera) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// Where a point of the object lands in a w x h frame: pixel x, pixel y (row
// 0 at the top) and depth.
std::array<float, 3> toPixel(const Effect::OutputView& view, std::array<float, 3> point, int width, int height)
{
    // Points are row vectors, so the leftmost factor acts first: the point is placed in the world
    // and then projected. With the factors swapped it would be projected before it was placed.
    const Matrix4 placement =
        Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getScreenMatrix(view, width, height);
    // The fourth component 1 lets the translations act on the point. The result is still
    // homogeneous, with a w that grows with distance, so each component is divided by w below.
    const auto clip = Media::transform({point[0], point[1], point[2], 1.0f}, placement);
    // Maps -1 to 1 onto 0 to width, and flips y because clip space points up while rows count
    // down. With width 1920, an x/w of 200/1920 gives (0.104167 + 1) * 960 = 1060.
    return {(clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(width),
            (1.0f - clip[1] / clip[3]) * 0.5f * static_cast<float>(height), clip[2] / clip[3]};
}

TEST(PlacementMatrix, DefaultProjectionMapsUnitsToPixelsAndDepthScalesAboutThePosition)
{
    Effect::OutputView view;
    // The position keeps its pixel at both depths tested: half the width plus the offset, 960 +
    // 100 = 1060. Only distances from the position shrink with z.
    view.positionX = 100.0f;
    struct Case {
        const char* name;
        float z;
        std::array<float, 3> point;
        std::array<float, 3> expected; // pixel x, pixel y, depth
    };
    // At z 0 the divisor w is 1024, so one unit is one pixel and the depth is 51.2 / 1024 = 0.05.
    // At z 1024 w is 2048: 10 units shrink to 5 pixels and the depth halves to 0.025.
    const Case cases[] = {
        {"position at z 0", 0.0f, {0, 0, 0}, {1060.0f, 540.0f, 0.05f}},
        {"10 units right at z 0", 0.0f, {10, 0, 0}, {1070.0f, 540.0f, 0.05f}},
        {"10 units down at z 0", 0.0f, {0, 10, 0}, {1060.0f, 550.0f, 0.05f}},
        {"position at z 1024", 1024.0f, {0, 0, 0}, {1060.0f, 540.0f, 0.025f}},
        {"10 units right at z 1024: half size", 1024.0f, {10, 0, 0}, {1065.0f, 540.0f, 0.025f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.positionZ = c.z;
        const auto pixel = toPixel(view, c.point, 1920, 1080);
        EXPECT_NEAR(pixel[0], c.expected[0], 1e-3);
        EXPECT_NEAR(pixel[1], c.expected[1], 1e-3);
        // Depth needs the finer tolerance, since the two expected values differ by just 0.025.
        EXPECT_NEAR(pixel[2], c.expected[2], 1e-7);
    }
}

TEST(PlacementMatrix, LocalMatrixTurnsAboutZFirstAndScalesAboutTheCentre)
{
    Effect::OutputView turned;
    // A quarter turn takes the x axis onto +y, which is down the frame, so a positive angle looks
    // clockwise on screen.
    turned.rotationZ = 90.0f;
    const auto p = Media::transformPoint({1, 0, 0}, Render::RenderObject::getLocalMatrix(turned));
    EXPECT_NEAR(p[0], 0.0f, 1e-6);
    EXPECT_NEAR(p[1], 1.0f, 1e-6);
    EXPECT_NEAR(p[2], 0.0f, 1e-6);

    Effect::OutputView pivoted;
    // The centre is subtracted before the scale: the origin goes to -10 and then to -20. Scaling
    // first would leave it at -10.
    pivoted.centerX = 10.0f;
    pivoted.scaleX = pivoted.scaleY = pivoted.scaleZ = 2.0f;
    const auto q = Media::transformPoint({0, 0, 0}, Render::RenderObject::getLocalMatrix(pivoted));
    EXPECT_FLOAT_EQ(q[0], -20.0f);
    EXPECT_FLOAT_EQ(q[1], 0.0f);
}

TEST(PlacementMatrix, GroupAndCameraMatricesReplaceTheDefaultProjection)
{
    Effect::OutputView view;
    // A position other than zero keeps the local matrix from being the identity, so a world matrix
    // that left it out would fail.
    view.positionX = 3.0f;
    auto group = std::make_shared<RenderTest::FakeGroupControl>(-1);
    group->worldMatrix = Matrix4::translation(1, 2, 3);
    group->viewMatrix = Matrix4::scaling(4, 5, 6);
    auto groupObject = std::make_shared<Edit::Object>();
    groupObject->effects = {group};
    view.groupObject = groupObject;
    // With a group and no camera, the view is the group's own matrix, and the group's world matrix
    // is applied after the object's local one.
    EXPECT_EQ(Render::RenderObject::getViewMatrix(view), group->viewMatrix);
    EXPECT_EQ(Render::RenderObject::getWorldMatrix(view),
              Render::RenderObject::getLocalMatrix(view) * group->worldMatrix);

    auto camera = std::make_shared<FakeCameraControl>();
    camera->viewProjectionMatrix = Matrix4::rotationX(30.0f);
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->effects = {camera};
    view.cameraObject = cameraObject;
    // Once a camera is set it takes the view over from the group, while the group's world matrix
    // still comes first in the world-view product.
    EXPECT_EQ(Render::RenderObject::getViewMatrix(view), camera->viewProjectionMatrix);
    EXPECT_EQ(Render::RenderObject::getWorldViewMatrix(view), group->worldMatrix * camera->viewProjectionMatrix);

    // An object that is no control of that kind places nothing.
    cameraObject->effects = {group};
    // With the two effects swapped, each object holds the wrong kind of control, and the world
    // matrix falls back to the local one alone.
    groupObject->effects = {camera};
    EXPECT_EQ(Render::RenderObject::getWorldMatrix(view), Render::RenderObject::getLocalMatrix(view));
}

// The placement rules written out again in numpy, with DirectXMath's
// row-vector rotations; degrees become radians with the float factor.
constexpr const char* kOracle = R"(
import sys
import numpy as np
def T(a, b, c):
    m = np.identity(4); m[3, :3] = (a, b, c); return m
def S(a, b, c):
    return np.diag([a, b, c, 1.0])
def rad(d):
    return float(np.float32(d) * np.float32(0.017453292))
def Rx(d):
    c, s = np.cos(rad(d)), np.sin(rad(d))
    return np.array([[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1]])
def Ry(d):
    c, s = np.cos(rad(d)), np.sin(rad(d))
    return np.array([[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]])
def Rz(d):
    c, s = np.cos(rad(d)), np.sin(rad(d))
    return np.array([[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
values = [float(v) for v in sys.stdin.read().split()]
per = 16 + 3 * 16
out = []
for k in range(0, len(values), per):
    x, y, z, rx, ry, rz, sx, sy, sz, cx, cy, cz, w, h, cam, grp = values[k:k + 16]
    camera = np.array(values[k + 16:k + 32]).reshape(4, 4)
    gworld = np.array(values[k + 32:k + 48]).reshape(4, 4)
    gview = np.array(values[k + 48:k + 64]).reshape(4, 4)
    local = T(-cx, -cy, -cz) @ S(sx, sy, sz) @ Rz(rz) @ Ry(ry) @ Rx(rx) @ T(x, y, z)
    P = np.zeros((4, 4)); P[0, 0] = 2048 / w; P[1, 1] = -2048 / h; P[2, 3] = 1; P[3, 2] = 51.2
    screen = T(-x, -y, 1024) @ P @ T(2 * x / w, -2 * y / h, 0)
    world = local @ gworld if grp else local
    view = camera if cam else (gview if grp else screen)
    if cam and grp: wv = gworld @ camera
    elif cam: wv = camera
    elif grp: wv = gworld @ gview
    else: wv = T(0, 0, -z) @ view
    anchor = S(sx, sy, sz) @ Rz(rz) @ Ry(ry) @ Rx(rx)
    for m in (local, screen, world, view, wv, anchor):
        out.extend(m.reshape(-1))
print(' '.join(repr(v) for v in out))
)";

// Builds six matrices per case in C++, sends the same inputs through a single Python run and
// compares the 5 * 6 * 16 = 480 numbers that come back element by element.
TEST(PlacementMatrix, AllSixAgreeWithAnIndependentTranscription)
{
    struct Case {
        std::array<float, 12> values; // x y z, rotation, scale, centre
        int width;
        int height;
        bool camera;
        bool group;
    };
    // The cases cover the four combinations of camera and group: neither (twice), group alone,
    // camera alone and both. Different angles on the three axes make a wrong rotation order show
    // up, and one case mirrors y.
    const Case cases[] = {
        {{100, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0}, 1920, 1080, false, false},
        {{-35.5f, 12.25f, 300, 10, -20, 30, 1.5f, 0.5f, 2, 4, -3, 7}, 1280, 720, false, false},
        {{7, -8, -200, 45, 90, -135, 2, 2, 2, 10, 0, 0}, 640, 480, false, true},
        {{0, 0, 0, -90, 180, 270, 1, -1, 1, 0, 5, 0}, 1920, 1080, true, false},
        {{1, 2, 3, 33, 44, 55, 0.25f, 3, 1, -1, -2, -3}, 800, 600, true, true},
    };
    // These three matrices are sent with each case, even where its flags leave them unused, so
    // that a record keeps its fixed length of 16 + 3 * 16 = 64 values.
    const Matrix4 camera = Matrix4::rotationY(25.0f) * Matrix4::translation(5, -6, 700);
    const Matrix4 groupWorld = Matrix4::rotationZ(-15.0f) * Matrix4::translation(30, 40, 0);
    const Matrix4 groupView = Matrix4::scaling(0.001f, -0.002f, 1) * Matrix4::translation(0, 0, 0.5f);

    std::vector<float> input;
    std::vector<std::vector<Matrix4>> mine;
    for (const Case& c : cases) {
        Effect::OutputView view;
        const auto& v = c.values;
        view.positionX = v[0], view.positionY = v[1], view.positionZ = v[2];
        view.rotationX = v[3], view.rotationY = v[4], view.rotationZ = v[5];
        view.scaleX = v[6], view.scaleY = v[7], view.scaleZ = v[8];
        view.centerX = v[9], view.centerY = v[10], view.centerZ = v[11];
        if (c.camera) {
            auto control = std::make_shared<FakeCameraControl>();
            control->viewProjectionMatrix = camera;
            view.cameraObject = std::make_shared<Edit::Object>();
            view.cameraObject->effects = {control};
        }
        if (c.group) {
            auto control = std::make_shared<RenderTest::FakeGroupControl>(-1);
            control->worldMatrix = groupWorld;
            control->viewMatrix = groupView;
            view.groupObject = std::make_shared<Edit::Object>();
            view.groupObject->effects = {control};
        }
        // Without camera and group the view matrices come from the frame
        // buffer's size; these cases have none, so they are built from the
        // screen matrix of the case's size, as the view matrix builds them.
        const Matrix4 screen = Render::RenderObject::getScreenMatrix(view, c.width, c.height);
        const bool usesScreen = !c.camera && !c.group;
        const Matrix4 viewMatrix = usesScreen ? screen : Render::RenderObject::getViewMatrix(view);
        // The object's z is taken off before the screen matrix acts, the same product the script
        // forms in its last branch.
        const Matrix4 worldView = usesScreen ? Matrix4::translation(0, 0, -view.positionZ) * screen
                                             : Render::RenderObject::getWorldViewMatrix(view);
        // The order must match both the script's final tuple and the names array below, because
        // results are paired by position alone.
        mine.push_back({Render::RenderObject::getLocalMatrix(view), screen, Render::RenderObject::getWorldMatrix(view),
                        viewMatrix, worldView, Render::RenderObject::getAnchorMatrix(view)});
        // The order has to follow the script's unpacking: twelve placement values, then width,
        // height and the two flags. A flag travels as 1 or 0, which Python takes as true or false.
        input.insert(input.end(), v.begin(), v.end());
        input.insert(input.end(), {static_cast<float>(c.width), static_cast<float>(c.height), c.camera ? 1.0f : 0.0f,
                                   c.group ? 1.0f : 0.0f});
        for (const Matrix4* m : {&camera, &groupWorld, &groupView})
            input.insert(input.end(), m->m.begin(), m->m.end());
    }
    const auto expected = TestSupport::parseFloats(TestSupport::runPython(kOracle, TestSupport::floatText(input)));
    // Stops on a short reply, because the loops below index expected without a check of their own.
    ASSERT_EQ(expected.size(), std::size(cases) * 6 * 16);
    const char* names[] = {"local", "screen", "world", "view", "worldView", "anchor"};
    std::size_t at = 0;
    for (std::size_t c = 0; c < mine.size(); ++c)
        for (std::size_t f = 0; f < 6; ++f)
            for (std::size_t e = 0; e < 16; ++e, ++at) {
                const float want = expected[at];
                // The tolerance is 1e-5 for elements up to 1 in size and relative above that, so
                // an element of 700 may be off by 0.007.
                EXPECT_NEAR(mine[c][f].m[e], want, 1e-5 * std::max(1.0f, std::fabs(want)))
                    << "case " << c << " " << names[f] << " element " << e;
            }
}

} // namespace
