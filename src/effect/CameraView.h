#pragma once

// A camera record: where a camera stands (eye), the point it looks at
// (target), its up direction, its roll about the line of sight (tilt, in
// degrees) and its focal distance (the distance in pixels at which one world
// unit is one pixel). A scene keeps one as its free view, saved under
// "display.camera"; a camera control keeps one as its current camera.

#include "media/Matrix.h"

#include <array>
#include <string>

namespace Effect {

class CameraView {
public:
    using Vector = std::array<float, 4>;

    static constexpr float kDefaultFocal = 1024.0f;

    Vector eye{0.0f, 0.0f, -1024.0f, 1.0f};
    Vector target{0.0f, 0.0f, 0.0f, 1.0f};
    Vector up{0.0f, 1.0f, 0.0f, 0.0f};
    float tilt = 0.0f;
    float focal = kDefaultFocal;

    // Eye at (0, 0, -1024) and target at the origin (what the text form
    // keeps).
    bool isDefault() const;
    // Empty for the default eye and target, else eye x, y, z and target x,
    // y, z, each "%f" (locale-free), joined by ",".
    std::string toString() const;
    // Splits text at ","; only exactly six pieces are read, each with the
    // standard string-to-float conversion (leading blanks and a sign allowed,
    // text after the number ignored) into eye x, y, z and target x, y, z; up,
    // tilt and focal stay. Any other piece count leaves the record as it is.
    // A piece that is no number throws std::invalid_argument("invalid stof
    // argument"), one out of float range std::out_of_range("stof argument out
    // of range"); the record is then unchanged. A piece that reads as
    // infinity or NaN leaves the record unchanged too: it would poison every
    // matrix of the preview.
    void fromString(const std::string& text);

    // The target, moved one unit along +z when it coincides with the eye (so
    // that the camera still has a direction).
    Vector getLookTarget() const;
    // Look target minus eye.
    Vector getDirection() const;
    // The left-handed look-to matrix (eye, direction, up) times the roll
    // about z by tilt; no projection.
    Media::Matrix4 getViewMatrix() const;
    // The projection of a width × height frame for focal f: clip x = 2f x / W,
    // clip y = -2f y / H, clip z = f / 20, clip w = view z. Depth falls from 1
    // at the near plane z = f / 20 towards 0 far away; y points down.
    static Media::Matrix4 getProjectionMatrix(float focal, std::int32_t width, std::int32_t height);

    friend bool operator==(const CameraView&, const CameraView&) = default;
};

} // namespace Effect
