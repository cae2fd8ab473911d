/*
 * Turns a directional light's angles, brightness and colour into one record and appends it to the
 * frame's light list. The preparation step reads the item values for the current context and
 * passes them to the record builder, which takes its unit direction from three successive axis
 * rotations. The light object keeps no result between calls; the frame buffer's list is the only
 * shared state it changes.
 */
#include "effect/object/CameraLight.h"

#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

// Degrees to radians as the light has always converted them.
constexpr float kRadiansPerDegree = 0.017453292f;

using Row = std::array<float, 4>;
using Rows = std::array<Row, 4>;

// v × m for a row vector.
Row times(const Row& v, const Rows& m)
{
    Row out{};
    for (std::size_t j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < 4; ++i)
            out[j] += v[i] * m[i][j];
    return out;
}

// The sine signs suit row vectors: a positive angle turns +y towards +z here, +z towards +x about
// y, and +x towards +y about z. Transposing a matrix would reverse its turn.
Rows aboutX(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
}

Rows aboutY(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}

Rows aboutZ(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

} // namespace

CameraLight::CameraLight() : EffectBase(kName, EffectType::Filter, EffectMedia::Camera)
{
    objectClass = EffectMedia::Camera;
    category = kCategory;
}

CameraLight::~CameraLight() = default;

std::shared_ptr<EffectBase> CameraLight::create()
{
    return std::make_shared<CameraLight>();
}

std::array<float, 3> CameraLight::direction(double latitude, double longitude, double tilt)
{
    // (0, 0, −1) × Rx × Ry × Rz: the x turn acts first.
    Row v{0, 0, -1, 1};
    // Latitude 90 with the other angles 0 gives (0, -1, 0); longitude 90 alone gives (1, 0, 0).
    v = times(v, aboutX(-static_cast<float>(latitude) * kRadiansPerDegree));
    v = times(v, aboutY(-static_cast<float>(longitude) * kRadiansPerDegree));
    v = times(v, aboutZ(static_cast<float>(tilt) * kRadiansPerDegree));
    // Rotations keep the length at 1, so this division only removes rounding error and cannot meet
    // a zero length.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

CameraLightData CameraLight::makeRecord(double latitude, double longitude, double tilt, double brightness,
                                        const Media::ColorF& color)
{
    const float k = static_cast<float>(brightness * 0.01);
    const std::array<float, 3> d = direction(latitude, longitude, tilt);
    // Brightness 150 gives k = 1.5: the colour is scaled past its own value, while the ambient
    // factor stops at 0 instead of reaching -0.5.
    return {kDirectional, {d[0], d[1], d[2]}, {color.r * k, color.g * k, color.b * k, std::max(1.0f - k, 0.0f)}};
}

void CameraLight::prepareVideo(Render::RenderObject& object)
{
    if (!object.frameBuffer)
        return;
    object.frameBuffer->lights.push_back(makeRecord(latitude.getValue(object), longitude.getValue(object),
                                                    tilt.getValue(object), brightness.getValue(object),
                                                    color.getColor(&object)));
}

} // namespace Effect
