// 4 x 4 row-vector matrices: the object placement chain (centre, scale,
// rotations about z, y and x, position) applied to points, checked against
// an independent numpy transcription with a float tolerance.
#include "media/Matrix.h"
#include "support/PythonOracle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Media::Matrix4;

TEST(Matrix4, RowVectorConventionTranslationActsLast)
{
    // The left factor acts first: (1, 1, 1) is scaled to (2, 3, 4), then moved to (12, 23, 34).
    // With the factors swapped, x would be (1 + 10) * 2 = 22.
    const Matrix4 m = Matrix4::scaling(2, 3, 4) * Matrix4::translation(10, 20, 30);
    const auto p = Media::transformPoint({1, 1, 1}, m);
    EXPECT_FLOAT_EQ(p[0], 12);
    EXPECT_FLOAT_EQ(p[1], 23);
    EXPECT_FLOAT_EQ(p[2], 34);
    // A quarter turn about z takes +x to +y.
    const auto q = Media::transformPoint({1, 0, 0}, Matrix4::rotationZ(90));
    // The cosine of 90 degrees does not come out as exactly 0 in floating point, so these two need
    // a tolerance.
    EXPECT_NEAR(q[0], 0, 1e-6);
    EXPECT_NEAR(q[1], 1, 1e-6);
    EXPECT_EQ(Matrix4::identity() * Matrix4::rotationX(33), Matrix4::rotationX(33));
}

TEST(Matrix4, PlacementChainMatchesNumpy)
{
    struct Placement {
        // The fields stand in the order in which the script slices its columns: centre, scale,
        // angles in degrees, position.
        float cx, cy, cz, sx, sy, sz, rx, ry, rz, px, py, pz;
    };
    // The first placement changes nothing, the second uses every part at once, and the third
    // mirrors x with a negative scale and turns by multiples of 90 degrees.
    const Placement placements[] = {
        {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0},
        {10, -5, 2, 1.5f, 0.5f, 2, 30, -45, 60, 100, 200, -300},
        {-3, 7, 0, -1, 1, 1, 180, 90, -270, 0.25f, 0, 1024},
    };
    const std::array<float, 3> points[] = {{0, 0, 0}, {1, 2, 3}, {-50, 25.5f, 10}};
    std::vector<float> input;
    std::vector<float> ours;
    for (const auto& v : placements) {
        // The centre is subtracted first, so scale and rotation leave it in place and it lands on
        // the position: (10, -5, 2) goes to (100, 200, -300) in the second placement.
        const Matrix4 m = Matrix4::translation(-v.cx, -v.cy, -v.cz) * Matrix4::scaling(v.sx, v.sy, v.sz) *
                          Matrix4::rotationZ(v.rz) * Matrix4::rotationY(v.ry) * Matrix4::rotationX(v.rx) *
                          Matrix4::translation(v.px, v.py, v.pz);
        for (const auto& p : points) {
            // Each point repeats its placement, giving rows of 15 numbers; the script's reshape
            // and slices depend on that width and order.
            input.insert(input.end(),
                         {v.cx, v.cy, v.cz, v.sx, v.sy, v.sz, v.rx, v.ry, v.rz, v.px, v.py, v.pz, p[0], p[1], p[2]});
            const auto r = Media::transformPoint(p, m);
            ours.insert(ours.end(), r.begin(), r.end());
        }
    }
    // Column-vector rotations, transposed, applied in the same order.
    const std::string script = R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), dtype=np.float64).reshape(-1, 15)
def rx(a):
    c, s = np.cos(a), np.sin(a); return np.array([[1,0,0],[0,c,-s],[0,s,c]])
def ry(a):
    c, s = np.cos(a), np.sin(a); return np.array([[c,0,s],[0,1,0],[-s,0,c]])
def rz(a):
    c, s = np.cos(a), np.sin(a); return np.array([[c,-s,0],[s,c,0],[0,0,1]])
out = []
for row in v:
    c, s, r, pos, p = row[0:3], row[3:6], row[6:9] * 0.0174532924, row[9:12], row[12:15]
    q = (p - c) * s
    q = rx(r[0]) @ (ry(r[1]) @ (rz(r[2]) @ q))
    out.extend(q + pos)
print(' '.join(repr(float(x)) for x in out))
)";
    const auto expected = TestSupport::parseFloats(TestSupport::runPython(script, TestSupport::floatText(input)));
    // The loop below indexes both lists with one counter, so a length mismatch must stop the test
    // here.
    ASSERT_EQ(expected.size(), ours.size());
    // The fixed part covers results near 0, the relative part large ones: around 1000 the
    // allowance is about 0.011.
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], expected[i], 1e-3f + 1e-5f * std::abs(expected[i])) << "value " << i;
}

TEST(MatrixTest, InverseUndoesTheMatrixOrReportsNone)
{
    const Media::Matrix4 m =
        Media::multiply(Media::multiply(Media::Matrix4::rotationY(30.0f), Media::Matrix4::scaling(2.0f, 0.5f, 3.0f)),
                        Media::Matrix4::translation(4.0f, -5.0f, 6.0f));
    const std::optional<Media::Matrix4> inverse = Media::inverse(m);
    // Must be an ASSERT, since the optional is dereferenced next.
    ASSERT_TRUE(inverse);
    const Media::Matrix4 product = Media::multiply(m, *inverse);
    const Media::Matrix4 identity = Media::Matrix4::identity();
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], identity.m[i], 1e-5f) << "element " << i;
    // A zero row, a repeated row and a NaN have no inverse.
    EXPECT_FALSE(Media::inverse(Media::Matrix4::scaling(1.0f, 0.0f, 1.0f)));
    // Row 1 becomes (1, 0, 0, 0), equal to row 0, so the determinant is 0 although no row is zero.
    Media::Matrix4 repeated = Media::Matrix4::identity();
    repeated.at(1, 0) = 1.0f;
    repeated.at(1, 1) = 0.0f;
    repeated.at(0, 0) = 1.0f;
    EXPECT_FALSE(Media::inverse(repeated));
    Media::Matrix4 broken = identity;
    // Ordered comparisons with NaN are false, so a bare "determinant too small" check would let
    // this matrix through.
    broken.at(2, 2) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(Media::inverse(broken));
}

TEST(Matrix4, RotationAboutAUnitAxisKeepsTheAxisAndTurnsLikeRotationZ)
{
    // About +z it is rotationZ, whose angle is in degrees.
    const Media::Matrix4 aboutZ = Media::Matrix4::rotationNormal(0, 0, 1, 30 * Media::kDegreesToRadians);
    const Media::Matrix4 expected = Media::Matrix4::rotationZ(30);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(aboutZ.m[i], expected.m[i], 1e-6) << i;

    // Any unit axis stays where it is, and the result is a proper rotation:
    // orthonormal rows, determinant 1.
    const float n = 1.0f / std::sqrt(14.0f);
    // 1 + 4 + 9 = 14, so dividing by its root gives (1, -2, 3) length 1.
    const std::array<float, 3> axis{1 * n, -2 * n, 3 * n};
    const Media::Matrix4 r = Media::Matrix4::rotationNormal(axis[0], axis[1], axis[2], 1.1f);
    const auto moved = Media::transformPoint(axis, r);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(moved[i], axis[i], 1e-6);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            float dot = 0;
            for (int k = 0; k < 3; ++k)
                dot += r.at(a, k) * r.at(b, k);
            EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6) << a << b;
        }
    // Orthonormal rows alone would also admit a mirroring, whose determinant is -1.
    const float det = r.at(0, 0) * (r.at(1, 1) * r.at(2, 2) - r.at(1, 2) * r.at(2, 1)) -
                      r.at(0, 1) * (r.at(1, 0) * r.at(2, 2) - r.at(1, 2) * r.at(2, 0)) +
                      r.at(0, 2) * (r.at(1, 0) * r.at(2, 1) - r.at(1, 1) * r.at(2, 0));
    EXPECT_NEAR(det, 1.0f, 1e-6);
    // A quarter turn about -z takes +y to -x (row vectors).
    const auto turned = Media::transformPoint({0, 1, 0}, Media::Matrix4::rotationNormal(0, 0, -1, -1.5707964f));
    // The negative axis and negative angle cancel, so this equals rotationZ(90).
    EXPECT_NEAR(turned[0], -1.0f, 1e-6);
    EXPECT_NEAR(turned[1], 0.0f, 1e-6);
}

} // namespace
