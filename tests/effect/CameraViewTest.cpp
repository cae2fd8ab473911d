// The camera record: its saved text form (a table of good and bad texts,
// also under a German locale) and its matrices and corner rays against an
// independent numpy transcription of the camera's steps.
#include "effect/CameraView.h"

#include "effect/object/CameraControl.h"
#include "support/PythonOracle.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace {

using Effect::CameraView;

// Leaves up, tilt and focal at their defaults. Both vectors are points, so callers pass 1 as the
// fourth component.
CameraView viewAt(CameraView::Vector eye, CameraView::Vector target)
{
    CameraView view;
    view.eye = eye;
    view.target = target;
    return view;
}

TEST(EffectCameraView, TextFormIsEmptyForTheDefaultAndSixFixedNumbersOtherwise)
{
    // An untouched camera is saved as empty text, and reading empty text leaves a camera as it is,
    // so the two fit together.
    EXPECT_EQ(CameraView().toString(), "");
    // The order is eye x, y, z and then target x, y, z; the fourth components are left out.
    const CameraView moved = viewAt({10, 20, -1000, 1}, {1, 2, 3, 1});
    EXPECT_EQ(moved.toString(), "10.000000,20.000000,-1000.000000,1.000000,2.000000,3.000000");
    // Up, tilt and focal are not part of the text.
    CameraView turned;
    turned.tilt = 30.0f;
    turned.focal = 500.0f;
    // Still empty, because only eye and target decide whether the camera counts as default. A
    // changed tilt or focal length is lost in this form.
    EXPECT_EQ(turned.toString(), "");
}

TEST(EffectCameraView, TextFormReadsSixPiecesAndIgnoresOtherCounts)
{
    struct Case {
        const char* text;
        CameraView::Vector eye;
        CameraView::Vector target;
    };
    const CameraView::Vector defaultEye{0, 0, -1024, 1};
    const CameraView::Vector defaultTarget{0, 0, 0, 1};
    // With five or seven pieces nothing is taken, not even the leading ones that would fit.
    const Case cases[] = {
        {"10.000000,20.000000,-1000.000000,1.000000,2.000000,3.000000", {10, 20, -1000, 1}, {1, 2, 3, 1}},
        // Leading blanks, a "+", trailing text after the number and hex, as
        // the standard conversion takes them.
        {" 1, +2,\t-3,4.5abc,0x10,1e2", {1, 2, -3, 1}, {4.5f, 16, 100, 1}},
        {"1,2,3,4,5", defaultEye, defaultTarget},
        {"1,2,3,4,5,6,7", defaultEye, defaultTarget},
        {"", defaultEye, defaultTarget},
        {"1,2,3", defaultEye, defaultTarget},
        // Infinity or NaN would poison every preview matrix: ignored.
        {"inf,0,0,0,0,0", defaultEye, defaultTarget},
        {"0,0,0,nan,0,0", defaultEye, defaultTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CameraView view;
        // Values that differ from the defaults, so that a reader resetting the whole record would
        // be noticed.
        view.tilt = 5.0f;
        view.focal = 700.0f;
        view.fromString(c.text);
        EXPECT_EQ(view.eye, c.eye);
        EXPECT_EQ(view.target, c.target);
        EXPECT_EQ(view.tilt, 5.0f);
        EXPECT_EQ(view.focal, 700.0f);
    }
}

TEST(EffectCameraView, PieceThatIsNoNumberThrowsTheStandardConversionErrors)
{
    CameraView view;
    try {
        // The first two pieces are good numbers, yet the view must stay default afterwards: all
        // six have to convert before the first one is stored.
        view.fromString("1,2,x,4,5,6");
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "invalid stof argument");
    }
    EXPECT_TRUE(view.isDefault()) << "nothing taken from a text that fails";
    try {
        // Six pieces again, but the last does not fit a float, which is reported as a different
        // exception type from text that is no number.
        view.fromString("1,2,3,4,5,1e999");
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "stof argument out of range");
    }
    // The trailing comma makes an empty sixth piece. The count is therefore right, and the text
    // fails in conversion where "1,2,3,4,5" would be ignored.
    EXPECT_THROW(view.fromString("1,2,3,4,5,"), std::invalid_argument);
    EXPECT_THROW(view.fromString("1,2,3,4,5,+-1"), std::invalid_argument);
}

TEST(EffectCameraView, TextFormIgnoresTheLocale)
{
    // Copied into a string, because a later setlocale() call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes the decimal sign as a comma, which is also the separator here: 3.5 would come
    // out as "3,500000" and split into two pieces.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const CameraView moved = viewAt({10, 20, -1000, 1}, {1, 2, 3.5f, 1});
    const std::string text = moved.toString();
    CameraView read;
    read.fromString("10.5,20,-1000,1,2,3.25");
    // Restored before the checks, so failure messages and later tests do not run under the German
    // locale. Both conversions have been done by now.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "10.000000,20.000000,-1000.000000,1.000000,2.000000,3.500000");
    EXPECT_EQ(read.eye, (CameraView::Vector{10.5f, 20, -1000, 1}));
    EXPECT_EQ(read.target[2], 3.25f);
}

TEST(EffectCameraView, EyeOnTheTargetLooksAlongPlusZ)
{
    // Target minus eye is the zero vector, which cannot be normalised; the camera then looks along
    // (0, 0, 1).
    const CameraView view = viewAt({5, 6, 7, 1}, {5, 6, 7, 1});
    EXPECT_EQ(view.getDirection(), (CameraView::Vector{0, 0, 1, 0}));
    // The target itself lies straight ahead, one unit away.
    const auto p = Media::transform({5, 6, 8, 1}, view.getViewMatrix());
    EXPECT_NEAR(p[0], 0.0f, 1e-6);
    EXPECT_NEAR(p[1], 0.0f, 1e-6);
    EXPECT_NEAR(p[2], 1.0f, 1e-6);
}

// Steps 7 to 10 of the camera and its corner rays, written out in numpy.
const char* const kCameraOracle = R"(
import sys
import numpy as np
v = [float(t) for t in sys.stdin.read().split()]
out = []
for i in range(0, len(v), 13):
    e = np.array(v[i:i+3], np.float64); t = np.array(v[i+3:i+6], np.float64)
    up = np.array(v[i+6:i+9], np.float64); tilt, f, W, H = v[i+9:i+13]
    if np.all(t == e):
        t = t + np.array([0, 0, 1.0])
    d = t - e
    z = d / np.linalg.norm(d)
    x = np.cross(up, z); x = x / np.linalg.norm(x)
    y = np.cross(z, x)
    look = np.identity(4)
    look[0:3, 0] = x; look[0:3, 1] = y; look[0:3, 2] = z
    look[3, 0:3] = [-x.dot(e), -y.dot(e), -z.dot(e)]
    a = tilt * 0.017453292
    roll = np.identity(4)
    roll[0, 0] = np.cos(a); roll[0, 1] = np.sin(a); roll[1, 0] = -np.sin(a); roll[1, 1] = np.cos(a)
    view = look @ roll
    proj = np.zeros((4, 4))
    proj[0, 0] = 2 * f / W; proj[1, 1] = -2 * f / H; proj[2, 3] = 1; proj[3, 2] = f / 20
    out += list((view @ proj).flatten()) + list(d)
    inv = np.linalg.inv(view)
    eye = np.array([0, 0, 0, 1.0]) @ inv
    for c in ([-W/2, -H/2, f, 1], [W/2, -H/2, f, 1], [W/2, H/2, f, 1], [-W/2, H/2, f, 1]):
        r = eye - np.array(c) @ inv
        out += list(r[0:3] / np.linalg.norm(r[0:3]))
print(' '.join(repr(float(n)) for n in out))
)";

TEST(EffectCameraView, ViewProjectionDirectionAndCornerRaysMatchATranscription)
{
    struct Case {
        CameraView::Vector eye, target, up;
        float tilt, focal;
        int width, height;
    };
    // Besides plain views the rows hold an eye on its target combined with a tilt of -90, and a
    // tilt of more than a full turn.
    const Case cases[] = {
        {{0, 0, -1024, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0, 1024, 1920, 1080},
        {{300, -200, -800, 1}, {10, 20, 30, 1}, {0, 1, 0, 0}, 0, 540, 1920, 1080},
        {{-50, 400, 100, 1}, {20, -30, 500, 1}, {0, 1, 0, 0}, 33.5f, 700, 1280, 720},
        {{7, 8, 9, 1}, {7, 8, 9, 1}, {0, 1, 0, 0}, -90, 1024, 640, 480},
        {{1000, 10, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 720.25f, 2000, 800, 600},
    };
    std::vector<float> input;
    for (const Case& c : cases)
        input.insert(input.end(),
                     {c.eye[0], c.eye[1], c.eye[2], c.target[0], c.target[1], c.target[2], c.up[0], c.up[1], c.up[2],
                      c.tilt, c.focal, static_cast<float>(c.width), static_cast<float>(c.height)});
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(kCameraOracle, TestSupport::floatText(input)));
    // Each case gives 31 numbers: 16 matrix elements, 3 for the direction and 4 * 3 for the corner
    // rays. Fatal, since want points into this list.
    ASSERT_EQ(expected.size(), std::size(cases) * 31);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        CameraView view = viewAt(c.eye, c.target);
        view.up = c.up;
        view.tilt = c.tilt;
        view.focal = c.focal;
        // View first, then projection: vectors are rows multiplied from the left, so the order of
        // the factors is the order of the steps.
        const Media::Matrix4 matrix =
            view.getViewMatrix() * CameraView::getProjectionMatrix(c.focal, c.width, c.height);
        const float* want = &expected[i * 31];
        // The tolerance is absolute for elements up to 1 and grows with the larger ones, whose
        // float rounding is coarser.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(matrix.m[static_cast<std::size_t>(k)], want[k], 1e-5 * std::max(1.0f, std::fabs(want[k])))
                << "element " << k;
        const auto direction = view.getDirection();
        // The direction is the plain difference of target and eye, not a unit vector; the first
        // case gives (0, 0, 1024).
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(direction[static_cast<std::size_t>(k)], want[16 + k], 1e-4);
        // The order is (-W/2, -H/2), (W/2, -H/2), (W/2, H/2), (-W/2, H/2). Each ray is the eye
        // minus the corner at unit length, so it points from the corner back to the eye.
        const auto rays = Effect::CameraControl::getCornerRays(view, c.width, c.height);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rays[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)], want[19 + r * 3 + k], 1e-5)
                    << "ray " << r;
    }
}

} // namespace
