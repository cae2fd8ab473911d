/*
 * Builds 4 x 4 transforms, combines and inverts them, and applies them to points. The builders
 * fill a zero or identity matrix with the elements that differ and return it by value, so nothing
 * is shared between calls. Results are chained through multiply and reach points through
 * transform, on which transformPoint builds by adding the division by w. The inverse is the one
 * operation that can fail, and it reports that with an empty optional.
 */
#include "media/Matrix.h"

#include <cmath>
#include <utility>

namespace Media {

Matrix4 Matrix4::identity()
{
    // A new Matrix4 is all zeros, so only the diagonal needs writing; scaling relies on this too.
    Matrix4 r;
    r.at(0, 0) = r.at(1, 1) = r.at(2, 2) = r.at(3, 3) = 1.0f;
    return r;
}

Matrix4 Matrix4::translation(float x, float y, float z)
{
    Matrix4 r = identity();
    // Row 3 is weighted by the point's w: with x = 10, (1, 2, 3, 1) becomes (11, 2, 3, 1), while a
    // vector with w = 0 is not moved.
    r.at(3, 0) = x;
    r.at(3, 1) = y;
    r.at(3, 2) = z;
    return r;
}

Matrix4 Matrix4::scaling(float x, float y, float z)
{
    Matrix4 r;
    r.at(0, 0) = x;
    r.at(1, 1) = y;
    r.at(2, 2) = z;
    r.at(3, 3) = 1.0f;
    return r;
}

Matrix4 Matrix4::rotationX(float degrees)
{
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a);
    Matrix4 r = identity();
    // A positive angle turns +y towards +z.
    r.at(1, 1) = c;
    r.at(1, 2) = s;
    r.at(2, 1) = -s;
    r.at(2, 2) = c;
    return r;
}

Matrix4 Matrix4::rotationY(float degrees)
{
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a);
    Matrix4 r = identity();
    r.at(0, 0) = c;
    // The minus sign sits in row 0 here, unlike the other two axes, so that a positive angle turns
    // +z towards +x.
    r.at(0, 2) = -s;
    r.at(2, 0) = s;
    r.at(2, 2) = c;
    return r;
}

Matrix4 Matrix4::rotationZ(float degrees)
{
    const float a = degrees * kDegreesToRadians;
    const float c = std::cos(a), s = std::sin(a);
    Matrix4 r = identity();
    r.at(0, 0) = c;
    r.at(0, 1) = s;
    r.at(1, 0) = -s;
    r.at(1, 1) = c;
    return r;
}

Matrix4 Matrix4::rotationNormal(float x, float y, float z, float radians)
{
    // Axis-angle (Rodrigues) form, which holds for a unit axis only: (0, 0, 2) with a half turn
    // gives t = 2 and element (2, 2) = 2 * 4 - 1 = 7 instead of 1.
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    Matrix4 r = identity();
    r.at(0, 0) = t * x * x + c;
    r.at(0, 1) = t * x * y + s * z;
    r.at(0, 2) = t * z * x - s * y;
    r.at(1, 0) = t * x * y - s * z;
    r.at(1, 1) = t * y * y + c;
    r.at(1, 2) = t * y * z + s * x;
    r.at(2, 0) = t * z * x + s * y;
    r.at(2, 1) = t * y * z - s * x;
    r.at(2, 2) = t * z * z + c;
    return r;
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    // Order matters: translation(1, 0, 0) x scaling(2, 2, 2) takes the origin to (2, 0, 0), the
    // reverse product to (1, 0, 0).
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.at(i, k) * b.at(k, j);
            r.at(i, j) = sum;
        }
    return r;
}

std::array<float, 4> transform(const std::array<float, 4>& point, const Matrix4& m)
{
    std::array<float, 4> r{};
    for (int j = 0; j < 4; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += point[static_cast<std::size_t>(k)] * m.at(k, j);
        r[static_cast<std::size_t>(j)] = sum;
    }
    return r;
}

std::optional<Matrix4> inverse(const Matrix4& m)
{
    // Gauss-Jordan elimination with partial pivoting on [m | I].
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? static_cast<double>(m.at(i, j)) : (j - 4 == i ? 1.0 : 0.0);
    for (int column = 0; column < 4; ++column) {
        // Taking the largest element on or below the diagonal limits rounding error, and lets an
        // invertible matrix with a zero on its diagonal through.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column]))
                pivot = row;
        // NaN elements fail this test too.
        if (!(a[pivot][column] != 0.0) || !std::isfinite(a[pivot][column]))
            return std::nullopt;
        if (pivot != column)
            for (int j = 0; j < 8; ++j)
                std::swap(a[pivot][j], a[column][j]);
        const double scale = 1.0 / a[column][column];
        for (int j = 0; j < 8; ++j)
            a[column][j] *= scale;
        // Rows above the pivot are cleared as well, so no back-substitution is needed.
        for (int row = 0; row < 4; ++row) {
            if (row == column || a[row][column] == 0.0)
                continue;
            // Copied first, because the loop overwrites a[row][column] and later columns still
            // need the old value.
            const double factor = a[row][column];
            for (int j = 0; j < 8; ++j)
                a[row][j] -= factor * a[column][j];
        }
    }
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // A value finite in double can exceed float's range: a scale of 1e-40 inverts to 1e40,
            // beyond about 3.4e38.
            const float value = static_cast<float>(a[i][j + 4]);
            if (!std::isfinite(value))
                return std::nullopt;
            r.at(i, j) = value;
        }
    return r;
}

std::array<float, 3> transformPoint(const std::array<float, 3>& point, const Matrix4& m)
{
    const auto r = transform({point[0], point[1], point[2], 1.0f}, m);
    // For example (2, 4, 6, 2) gives (1, 2, 3); with w = 0 the undivided coordinates are returned.
    if (r[3] == 0.0f)
        return {r[0], r[1], r[2]};
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

Matrix4 lookTo(const std::array<float, 3>& eye, const std::array<float, 3>& direction, const std::array<float, 3>& up)
{
    using V = std::array<float, 3>;
    const auto normalized = [](V v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Dividing a zero vector by its length would spread NaN through the matrix.
        if (length > 0.0f)
            for (float& component : v)
                component /= length;
        return v;
    };
    const auto cross = [](const V& a, const V& b) {
        return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // z comes first because x is built from it. y needs no normalising, being the cross product of
    // two perpendicular unit vectors, so up may have any length and need not be perpendicular to
    // direction.
    const V zAxis = normalized(direction);
    const V xAxis = normalized(cross(up, zAxis));
    const V yAxis = cross(zAxis, xAxis);
    const V back{-eye[0], -eye[1], -eye[2]};
    Matrix4 look = Matrix4::identity();
    // The axes fill columns, so multiplying a row vector yields its dot product with each axis.
    for (int i = 0; i < 3; ++i) {
        look.at(i, 0) = xAxis[static_cast<std::size_t>(i)];
        look.at(i, 1) = yAxis[static_cast<std::size_t>(i)];
        look.at(i, 2) = zAxis[static_cast<std::size_t>(i)];
    }
    // The offset is the negated eye measured along the new axes: eye (0, 0, -5) looking along +z
    // gives 5 in element (3, 2), and -5 + 5 puts the eye at 0.
    look.at(3, 0) = dot(xAxis, back);
    look.at(3, 1) = dot(yAxis, back);
    look.at(3, 2) = dot(zAxis, back);
    return look;
}

} // namespace Media
