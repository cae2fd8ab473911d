#pragma once

// 4 x 4 float matrices applied to row vectors: a point p becomes p x M, so
// in a product A x B the transform A acts first. Angles are in degrees and
// are turned into radians with the float factor 0.0174532924. Elements are
// stored row by row (m[row * 4 + column]), the layout the vertex lists use.

#include <array>
#include <optional>

namespace Media {

struct Matrix4 {
    std::array<float, 16> m{};

    float& at(int row, int column) { return m[static_cast<std::size_t>(row * 4 + column)]; }
    float at(int row, int column) const { return m[static_cast<std::size_t>(row * 4 + column)]; }

    static Matrix4 identity();
    static Matrix4 translation(float x, float y, float z);
    static Matrix4 scaling(float x, float y, float z);
    // Rotations by degrees about one axis, for row vectors (a positive angle
    // about z turns +x towards +y).
    static Matrix4 rotationX(float degrees);
    static Matrix4 rotationY(float degrees);
    static Matrix4 rotationZ(float degrees);
    // Rotation by radians about the unit axis (x, y, z), which is not
    // normalised here; for (0, 0, 1) it equals rotationZ.
    static Matrix4 rotationNormal(float x, float y, float z, float radians);

    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

inline constexpr float kDegreesToRadians = 0.0174532924f;

// a x b: a first, then b.
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    return multiply(a, b);
}

// The row vector (x, y, z, w) x m.
std::array<float, 4> transform(const std::array<float, 4>& point, const Matrix4& m);
// The inverse of m (a general 4 x 4 inverse, computed in double precision),
// or nothing when m has none: a zero determinant, or an inverse that is not
// finite in float.
std::optional<Matrix4> inverse(const Matrix4& m);

// The left-handed look-to view matrix for row vectors: the eye moves to the
// origin, direction becomes +z, x = normalize(up × direction) and y = z × x.
// An axis of length 0 (direction 0, or along up) stays the zero vector.
Matrix4 lookTo(const std::array<float, 3>& eye, const std::array<float, 3>& direction, const std::array<float, 3>& up);

// The point (x, y, z, 1) x m, divided by the resulting w when it is not 0.
std::array<float, 3> transformPoint(const std::array<float, 3>& point, const Matrix4& m);

} // namespace Media
