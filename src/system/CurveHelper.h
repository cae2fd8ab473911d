#pragma once

// Pure numeric helpers of the movement code and the scripts' curve function,
// all in double precision. They keep no state and may run on any thread.

#include <array>

namespace System {

using Point3 = std::array<double, 3>;

// The parameter t at which the one-dimensional cubic Bezier with the control
// values x0..x3 reaches x (Newton's method from t = u, at most 64 steps,
// stopping once |f(t)| < tolerance or f'(t) == 0; t is not clamped). x and the
// inner control values are first normalised to [0, 1] and clamped there.
// Returns 0.5 when x3 <= x0. Callers pass a tolerance of 1e-6 and evaluate
// their curve's other coordinate at the result.
double solveCubicBezier(double x0, double x1, double x2, double x3, double x, double tolerance);

// The point at t (0 at p1, 1 at p2) on the smooth segment between p1 and p2
// of a spline through p0..p3. The tangents weigh the neighbouring chords by
// the length of the opposite chord, so a short neighbour does not overshoot.
// t = 0 and t = 1 give p1 and p2 exactly; p1 == p2 gives p1 for every t.
void getSplinePoint(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3, Point3& out);
// The same point under the name the script host's curve function uses
// (obj.interpolation): one computation, so both always agree.
inline void getSplineSegmentLengths(double t, const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3,
                                    Point3& out)
{
    getSplinePoint(t, p0, p1, p2, p3, out);
}

// b moved toward the line through its neighbours a and c; b itself when the
// three values lie close together (q < 1).
double getSmoothMidValue(double a, double b, double c);

} // namespace System
