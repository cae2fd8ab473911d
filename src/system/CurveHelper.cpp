/*
 * Inverts a cubic Bezier by Newton's method, evaluates a four-point spline segment as a cubic
 * Bezier, and shifts a middle value by the trend of its neighbours. The three calculations are
 * independent and work only on their arguments; the spline alone uses the distance helper, for its
 * chord lengths.
 */
#include "system/CurveHelper.h"

#include <algorithm>
#include <cmath>

namespace System {

namespace {

constexpr int kNewtonSteps = 64;

double distance(const Point3& a, const Point3& b)
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

double solveCubicBezier(double x0, double x1, double x2, double x3, double x, double tolerance)
{
    const double range = x3 - x0;
    // Written as a negation so that a NaN range also ends here, before the divisions.
    if (!(range > 0.0))
        return 0.5;

    const double u = std::clamp((x - x0) / range, 0.0, 1.0);
    const double p1 = std::clamp((x1 - x0) / range, 0.0, 1.0);
    const double p2 = std::clamp((x2 - x0) / range, 0.0, 1.0);

    // With p1 = 1/3 and p2 = 2/3 the curve is simply t, so this start is already the answer.
    double t = u;
    for (int step = 0; step < kNewtonSteps; ++step) {
        const double s = 1.0 - t;
        const double f = 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t - u;
        if (std::fabs(f) < tolerance)
            break;
        const double slope = (9.0 * t * t - 12.0 * t + 3.0) * p1 + (6.0 * t - 9.0 * t * t) * p2 + 3.0 * t * t;
        if (slope == 0.0)
            break;
        t -= f / slope;
    }
    return t;
}

void getSplinePoint(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, Point3& out)
{
    const double d0 = distance(p1, p0);
    const double d1 = distance(p2, p1);
    const double d2 = distance(p3, p2);
    // Coinciding p1 and p2, or a NaN length, would leave the divisions below without a usable
    // denominator.
    if (!(d1 > 0.0)) {
        out = p1;
        return;
    }
    const double s = 1.0 - t;
    const double w1 = s * s * s;
    const double w2 = 3.0 * s * s * t;
    const double w3 = 3.0 * s * t * t;
    const double w4 = t * t * t;
    Point3 result;
    for (int i = 0; i < 3; ++i) {
        // d1 > 0 keeps both denominators positive.
        const double c1 = p1[i] + ((p2[i] - p1[i]) * d0 + (p1[i] - p0[i]) * d1) / (2.0 * (d0 + d1));
        const double c2 = p2[i] - ((p3[i] - p2[i]) * d1 + (p2[i] - p1[i]) * d2) / (2.0 * (d1 + d2));
        result[i] = w1 * p1[i] + w2 * c1 + w3 * c2 + w4 * p2[i];
    }
    out = result;
}

double getSmoothMidValue(double a, double b, double c)
{
    const double d = c - a;
    const double s = (b - c) * (b - c) + (a - b) * (a - b);
    const double q = d * d + s;
    // q is a sum of squares, so this also keeps the division from meeting zero when a, b and c are
    // equal.
    if (q < 1.0)
        return b;
    // For a = 0, b = 0, c = 2: d = 2, s = 4, q = 8, and the result is 0.5.
    return b + 0.5 * s * d / q;
}

} // namespace System
