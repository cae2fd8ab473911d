/*
 * Checks a cubic Bezier solver, a four-point spline and a three-value smoothing function against
 * references computed separately. The solver looks for the parameter t at which a one-dimensional
 * curve reaches x, so its answers are put back into bezier1d and compared with those of bisect.
 * Both helpers work on a curve scaled to run from 0 to 1, and the tests scale their inputs to
 * match. The spline and the smoothing are held against tables of expected values. Comparisons are
 * exact where the result must equal a given value and use a tolerance where rounding is expected.
 */
#include "system/CurveHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using System::Point3;

// Evaluates a cubic Bezier curve whose end values are fixed at 0 and 1. The term of the first end
// drops out, and the last end adds t cubed.
double bezier1d(double p1, double p2, double t)
{
    const double s = 1.0 - t;
    return 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t;
}

// Independent inversion by bisection (the curves below are monotonic).
double bisect(double p1, double p2, double u)
{
    double low = 0.0;
    double high = 1.0;
    // Each pass halves the interval, so 200 passes go far beyond the precision of a double and the
    // result no longer depends on the count.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (bezier1d(p1, p2, mid) < u ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

TEST(CurveHelperBezier, EmptyOrReversedRangeGivesOneHalf)
{
    // The first call has both ends at 2, the second runs from 3 down to 0. Neither range can be
    // used to normalise x, so the solver answers with the fixed value 0.5.
    EXPECT_EQ(System::solveCubicBezier(2.0, 0.0, 5.0, 2.0, 1.0, 1e-6), 0.5);
    EXPECT_EQ(System::solveCubicBezier(3.0, 2.0, 1.0, 0.0, 1.0, 1e-6), 0.5);
}

TEST(CurveHelperBezier, StraightLineReturnsTheNormalisedValue)
{
    // With the inner control values at one and two thirds of the range the curve is x = 10 + 30t.
    // The parameter is then the normalised value itself: x = 17.5 gives 0.25.
    const double x0 = 10.0;
    const double x3 = 40.0;
    for (const double x : {10.0, 17.5, 25.0, 33.0, 40.0}) {
        const double u = (x - x0) / (x3 - x0);
        EXPECT_DOUBLE_EQ(System::solveCubicBezier(x0, x0 + 10.0, x0 + 20.0, x3, x, 1e-6), u) << x;
    }
}

TEST(CurveHelperBezier, ValuesOutsideTheRangeAreClamped)
{
    EXPECT_NEAR(System::solveCubicBezier(0.0, 0.7, 0.2, 1.0, -5.0, 1e-6), 0.0, 1e-9);
    EXPECT_NEAR(System::solveCubicBezier(0.0, 0.7, 0.2, 1.0, 7.0, 1e-6), 1.0, 1e-9);
    // Control values outside the range are clamped too, which keeps the
    // curve monotonic and the Newton steps inside [0, 1].
    const double t = System::solveCubicBezier(0.0, -3.0, 4.0, 1.0, 0.5, 1e-6);
    // The result is checked with 0 and 1 as control values, which is what -3 and 4 become after
    // clamping.
    EXPECT_NEAR(bezier1d(0.0, 1.0, t), 0.5, 1e-6);
}

TEST(CurveHelperBezier, EasingCurvesAgreeWithBisection)
{
    struct Curve {
        double p1, p2;
    };
    // These include the hard shapes for a Newton step. The slope is zero at one end for {0.42,
    // 1.0} and {0.0, 0.58}, and {0.9, 0.1} is nearly flat in the middle, with a slope of 0.15 at t
    // = 0.5.
    const std::vector<Curve> curves = {{0.42, 1.0}, {0.0, 0.58}, {0.1, 0.9}, {0.9, 0.1}, {0.25, 0.25}};
    for (const auto& c : curves) {
        for (const double u : {0.05, 0.3, 0.5, 0.77, 0.95}) {
            // Scaled range: x0 = -2, x3 = 6.
            const double x = -2.0 + 8.0 * u;
            const double t = System::solveCubicBezier(-2.0, -2.0 + 8.0 * c.p1, -2.0 + 8.0 * c.p2, 6.0, x, 1e-6);
            EXPECT_NEAR(bezier1d(c.p1, c.p2, t), u, 1e-6) << c.p1 << "," << c.p2 << " u=" << u;
            // The tolerance on t is wider than the one on the value because a flat curve magnifies
            // the error: 1e-6 in value at a slope of 0.15 is already about 7e-6 in t.
            EXPECT_NEAR(t, bisect(c.p1, c.p2, u), 1e-4) << c.p1 << "," << c.p2 << " u=" << u;
        }
    }
}

TEST(CurveHelperSpline, EndsAreExactlyTheInnerPoints)
{
    const Point3 p0{-1.0, 2.0, 3.0};
    // Values such as 0.1 and 1/3 have no exact binary form, so an end point that went through
    // rounding arithmetic could fail the exact comparison.
    const Point3 p1{0.1, 1.0 / 3.0, -2.0};
    const Point3 p2{2.0, 2.7, 2.2};
    const Point3 p3{5.0, -1.0, 0.0};
    Point3 out{};
    System::getSplinePoint(0.0, p0, p1, p2, p3, out);
    EXPECT_EQ(out, p1);
    System::getSplinePoint(1.0, p0, p1, p2, p3, out);
    EXPECT_EQ(out, p2);
}

TEST(CurveHelperSpline, CoincidentInnerPointsGiveThatPoint)
{
    const Point3 p{1.0, 2.0, 3.0};
    // The parameter 2.0 lies outside the segment and still has to give the shared point, whatever
    // the outer points are.
    for (const double t : {0.0, 0.3, 1.0, 2.0}) {
        Point3 out{};
        System::getSplinePoint(t, Point3{9.0, 9.0, 9.0}, p, p, Point3{-4.0, 0.0, 1.0}, out);
        EXPECT_EQ(out, p) << t;
    }
}

TEST(CurveHelperSpline, InnerPointsMatchAnIndependentTranscription)
{
    // Expected values from the same formula transcribed in Python/numpy.
    struct Case {
        double t;
        Point3 p0, p1, p2, p3, expected;
    };
    const std::vector<Case> cases = {
        {0.5, {0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {4, 6, 0}, {0.96428571428571430, 0.64285714285714290, 0}},
        {0.25, {0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {4, 6, 0}, {1.0803571428571428, 0.27232142857142855, 0}},
        {0.3,
         {-1, 2, 3},
         {0.5, 1, -2},
         {2, 2, 2},
         {5, -1, 0},
         {0.94449013084958744, 1.3252733853918321, -1.2553487189400536}},
        // Evenly spaced points on a line: the midpoint is the middle.
        {0.5, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1.5, 0, 0}},
        // p0 on p1: the first control point is p1 itself, no division by zero.
        {0.5, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0.3125, 0, 0}},
    };
    for (const auto& c : cases) {
        Point3 out{};
        System::getSplinePoint(c.t, c.p0, c.p1, c.p2, c.p3, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-12) << "t=" << c.t << " axis " << i;
    }
}

TEST(CurveHelperSpline, OutputMayAliasAnInput)
{
    Point3 p1{1.0, 0.0, 0.0};
    // The output is the same object as the second point. The expected values are those of the
    // first case in the table above, so writing the result before the point has been fully used
    // would show up here.
    System::getSplinePoint(0.5, Point3{0, 0, 0}, p1, Point3{1, 2, 0}, Point3{4, 6, 0}, p1);
    EXPECT_NEAR(p1[0], 0.96428571428571430, 1e-12);
    EXPECT_NEAR(p1[1], 0.64285714285714290, 1e-12);
}

TEST(CurveHelperSmooth, MovesOnlyWhenTheValuesAreFarApart)
{
    // Expected values computed by hand from d = c - a, s = (b-c)^2 + (a-b)^2,
    // q = d^2 + s, result b + s d / (2 q).
    struct Case {
        double a, b, c, expected;
    };
    // Third case: d = 10, s = 25 + 25 = 50 and q = 150, so the result is 5 + 50 * 10 / 300 = 20/3.
    // The last case has a negative d and pulls the value down: d = -3, s = 29 and q = 38 give 3 -
    // 87/76.
    const std::vector<Case> cases = {
        {0.0, 0.5, 0.0, 0.5}, // q = 0.5 < 1
        {0.0, 0.0, 4.0, 1.0}, // s = 16, q = 32
        {0.0, 5.0, 10.0, 20.0 / 3.0},
        {0.0, 10.0, 0.0, 10.0}, // d = 0
        {1.0, 3.0, -2.0, 1.855263157894737},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(System::getSmoothMidValue(c.a, c.b, c.c), c.expected, 1e-12) << c.a << "," << c.b << "," << c.c;
    }
}

} // namespace
