/*
 * Turns one image or polygon into a cloud of moving copies for the frame being drawn. outputVideo
 * asks buildParticles for a vertex list; that works out how many particles have been emitted by
 * now and calls simulate from the newest backwards, appending the survivors with the matrix and
 * opacity it returns. Nothing passes from frame to frame, so the seed, the age and the item values
 * read from the timeline decide a particle's whole flight. The vertices carry the emitter position
 * taken for the particle, which is why outputVideo cancels the current X, Y, Z before drawObject.
 */
#include "effect/object/ParticleOutput.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/RenderObject.h"
#include "system/SeededHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Vector3 normalized(Vector3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f)
        return {}; // a zero vector stays zero
    return {v.x / length, v.y / length, v.z / length};
}

// The exact comparison is enough here, because normalized returns exact zeros for a vector without
// length.
bool isZero(const Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

float valueAt(const EffectItemNumber& item, const Render::RenderObject& object, double frame)
{
    return static_cast<float>(item.getValueAt(object, frame));
}

// The quad every particle copies when the object has no polygon of its own:
// the image centred on the origin, opaque.
std::shared_ptr<Media::VertexList> imageQuad(std::int32_t width, std::int32_t height)
{
    auto quad = std::make_shared<Media::VertexListQuadPosUv>();
    // Half sizes put the origin in the middle of the image, so that simulate scales and spins a
    // copy about its centre. An image of 200 × 100 gets corners at ±100 and ±50.
    const float w = static_cast<float>(width) * 0.5f;
    const float h = static_cast<float>(height) * 0.5f;
    quad->vertices = {{-w, -h, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
                      {w, -h, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
                      {w, h, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
                      {-w, h, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}};
    return quad;
}

} // namespace

ParticleOutput::ParticleOutput() : MoveEffect(kName, EffectType::Output, EffectMedia::Video)
{
    objectClass = EffectMedia::Video;
    positionGroup = &position;
}

ParticleOutput::~ParticleOutput() = default;

std::shared_ptr<EffectBase> ParticleOutput::create()
{
    return std::make_shared<ParticleOutput>();
}

const EffectDefine* ParticleOutput::getDefaultInput()
{
    EffectService* service = EffectService::current();
    return service ? &service->findEffect(L"図形") : nullptr;
}

OutputView ParticleOutput::getOutputView(Render::RenderObject& object)
{
    // The keep flags are not consulted: the particle positions are made
    // relative to the emitter, which this places.
    OutputView view = static_cast<const OutputView&>(object);
    view.positionX += static_cast<float>(x.getValue(object));
    view.positionY += static_cast<float>(y.getValue(object));
    view.positionZ += static_cast<float>(z.getValue(object));
    if (blend.value != 0)
        view.blend = std::clamp(blend.value, 0, kLastBlendMode);
    // Alpha just below 1 files the object among the translucent ones of a
    // camera scope, where particles may overlap in any order.
    if (transparency.getValue(object) > 0.0)
        view.alpha *= 0.999999f;
    return view;
}

std::int32_t ParticleOutput::objectSeedOf(std::int32_t layer, std::int32_t startFrame)
{
    // The shift is done unsigned so that a large layer number wraps instead of overflowing a
    // signed int. Layer 2 with start frame 90 gives 131072 xor 90 = 131162.
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(layer) << 16);
    return shifted ^ startFrame;
}

// Apart from the emitter position, the items are read at birthFrame, so later keyframes do not
// bend the flight of a particle already out. On false, matrix and opacity are left untouched. The
// order of the random draws is part of the result: direction, then the optional position, then the
// 3D spin. A draw inserted ahead of these changes the look of existing objects.
bool ParticleOutput::simulate(Render::RenderObject& object, std::int32_t k, std::int32_t objectSeed, double age,
                              double birthFrame, Media::Matrix4& matrix, float& opacity) const
{
    using namespace System::SeededHash;
    const auto A = static_cast<float>(age);
    const double birth = birthFrame;

    // Dead, fully transparent and zero-size particles draw no random number.
    const float life = valueAt(lifetime, object, birth);
    // A lifetime of 0 means no limit. With a lifetime of 2, a particle aged exactly 2 seconds
    // still shows.
    if (life > 0.0f && A > life)
        return false;
    std::uint64_t h = seed(k, objectSeed);
    const float zoomPercent = valueAt(zoom, object, birth) + valueAt(zoomSpeed, object, birth) * A;
    if (zoomPercent <= 0.0f)
        return false;
    // A transparency of 20 with a speed of 50 is 70 after one second, which gives opacity 0.3. A
    // negative sum is clamped to fully opaque below.
    const float transparencyPercent =
        valueAt(transparency, object, birth) + valueAt(transparencySpeed, object, birth) * A;
    if (transparencyPercent >= 100.0f)
        return false;
    opacity = std::clamp(1.0f - transparencyPercent * 0.01f, 0.0f, 1.0f);

    // Travel under constant acceleration: speed 400 and acceleration -100 at age 2 give 800 - 200
    // = 600. A strong negative acceleration makes dist negative, and the particle comes back
    // through the emitter.
    const float dist = valueAt(speed, object, birth) * A + valueAt(acceleration, object, birth) * 0.5f * A * A;
    const float fall = valueAt(gravity, object, birth) * 0.5f * A * A;
    h = next(h);
    // Subtracting 0.5 spreads the draw to both sides: direction 0 with a spread of 30 gives -15 to
    // 15 degrees, kept in radians from here on.
    const float dir = (valueAt(direction, object, birth) + valueAt(spread, object, birth) * (u(h) - 0.5f)) *
                      std::numbers::pi_v<float> / 180.0f;
    const float rot = valueAt(rotation, object, birth) + valueAt(rotationSpeed, object, birth) * 360.0f * A;
    const float turnsPerSecond = valueAt(rotationSpeed, object, birth);

    // The position items may be read at another frame than the rest.
    double positionFrame = birth;
    if (randomPosition.value && object.object) {
        h = next(h);
        // With start 100, end 200 and a draw of 0.25, the emitter position is read at frame 125.
        positionFrame = static_cast<float>(object.object->end - object.object->start) * u(h) +
                        static_cast<float>(object.object->start);
    }
    const Vector3 p{valueAt(x, object, positionFrame), valueAt(y, object, positionFrame),
                    valueAt(z, object, positionFrame)};

    // m points against the emitter's motion over one frame; a is the axis
    // that turns +Y towards it.
    Vector3 m, a;
    if (directionFromMotion.value || rotationFromMotion.value) {
        const Vector3 later{valueAt(x, object, positionFrame + 1), valueAt(y, object, positionFrame + 1),
                            valueAt(z, object, positionFrame + 1)};
        m = normalized({p.x - later.x, p.y - later.y, p.z - later.z});
        // The axis is zero when the emitter stands still or moves straight along Y; the isZero
        // tests below then skip the turn.
        a = normalized({-m.z, 0.0f, m.x}); // m × (0, 1, 0)
    }

    const float scale = zoomPercent * 0.01f;
    // Factors are appended in the order they act: size, own spin, then flight and emitter
    // position. A translation placed earlier would be scaled and spun along with the particle.
    Media::Matrix4 M = Media::Matrix4::scaling(scale, scale, scale);
    if (randomRotation3D.value) {
        const std::uint64_t h1 = next(h), h2 = next(h1), h3 = next(h2), h4 = next(h3);
        // An even height along Z and an even angle around it pick the axis evenly over the sphere.
        // The max keeps a rounding error from putting a negative number under the root.
        const float axisZ = 2.0f * u(h3) - 1.0f;
        const float radius = std::sqrt(std::max(0.0f, 1.0f - axisZ * axisZ));
        const float theta = (2.0f * u(h4) - 1.0f) * std::numbers::pi_v<float>;
        const Vector3 axis = normalized({radius * std::cos(theta), radius * std::sin(theta), axisZ});
        // The start angle is random over a full turn and the speed is a random share of the item:
        // at 1 turn per second, a share of 0.5 adds 360 degrees in 2 seconds. The rotation angle
        // item plays no part here.
        const float degrees = 360.0f * u(h1) + 360.0f * turnsPerSecond * u(h2) * A;
        M = M * Media::Matrix4::rotationNormal(axis.x, axis.y, axis.z, degrees * Media::kDegreesToRadians);
    } else {
        M = M * Media::Matrix4::rotationZ(rot);
    }
    if (rotationFromMotion.value && !isZero(a)) {
        const float cosine = std::clamp(m.y, -1.0f, 1.0f); // m · (0, 1, 0)
        M = M * Media::Matrix4::rotationNormal(a.x, a.y, a.z, -std::acos(cosine));
    }
    if (directionFromMotion.value) {
        // The particle is first pushed out along m, then the rotation swings that offset about the
        // emitter. The fall is added after the swing, so gravity keeps pulling along +y whatever
        // the motion.
        M = M * Media::Matrix4::translation(m.x * dist, m.y * dist, m.z * dist);
        if (!isZero(a))
            M = M * Media::Matrix4::rotationNormal(a.x, a.y, a.z, a.z < 0.0f ? -dir : dir);
        M = M * Media::Matrix4::translation(p.x, p.y + fall, p.z);
    } else {
        // Direction 0 flies towards +y (down the frame), 90 towards -x.
        const double radians = dir;
        M = M * Media::Matrix4::translation(static_cast<float>(p.x - std::sin(radians) * dist),
                                            static_cast<float>(p.y + fall + std::cos(radians) * dist), p.z);
    }
    matrix = M;
    return true;
}

std::shared_ptr<Media::VertexList> ParticleOutput::buildParticles(Render::RenderObject& object, std::int32_t width,
                                                                  std::int32_t height)
{
    // The rate at the current frame is applied to the whole past: particle k counts as born k
    // periods after the start.
    const double perSecond = frequency.getValue(object);
    if (perSecond <= 0.0)
        return nullptr;
    const double period = 1.0 / perSecond;

    std::shared_ptr<Media::VertexList> shape = object.vertexList;
    if (!shape) {
        if (width <= 0 || height <= 0)
            return nullptr;
        shape = imageQuad(width, height);
    }
    std::shared_ptr<Media::VertexList> particles = shape->createEmpty();

    std::int32_t rate = Edit::Scene::kDefaultVideoRate;
    std::int32_t scale = 1;
    if (object.scene) {
        rate = object.scene->getVideoRate();
        scale = object.scene->getVideoScale();
    }
    const std::int32_t start = object.object ? object.object->start : 0;
    const double elapsed = (object.time - start) * scale / rate;
    const double emitted = elapsed * perSecond;
    // At 20 per second and 0.52 seconds, emitted is 10.4: particle 10 is the newest and 0.4 of a
    // period old. A time ahead of the start gives a negative number and an empty list.
    const double whole = std::floor(emitted);
    if (whole < 0.0)
        return particles;
    const double fraction = emitted - whole;
    const auto newest = static_cast<std::int64_t>(whole);
    const std::int32_t objectSeed = objectSeedOf(object.layerIndex, start);

    Media::Matrix4 matrix;
    float opacity = 1.0f;
    // Newest first; older particles beyond the limit are not simulated.
    for (std::int64_t i = 0; i < kMaxParticles && newest - i >= 0; ++i) {
        const std::int64_t k = newest - i;
        // Continuing that example, particle 8 has i = 2 and an age of 0.1 + 0.02 = 0.12 seconds.
        // Its birth at 0.4 seconds is 12 frames after the start at 30 frames per second.
        const double age = static_cast<double>(i) * period + fraction * period;
        const double birthFrame = start + static_cast<double>(k) * period * rate / scale;
        if (simulate(object, static_cast<std::int32_t>(k), objectSeed, age, birthFrame, matrix, opacity))
            particles->appendTransformed(shape, matrix.m, opacity);
    }
    return particles;
}

void ParticleOutput::outputVideo(Render::RenderObject& object, Media::RenderBuffer& target,
                                 Media::ResourceBuffer* image)
{
    object.cameraSpace = 1;
    const std::int32_t width = image ? static_cast<std::int32_t>(image->getWidth()) : 0;
    const std::int32_t height = image ? static_cast<std::int32_t>(image->getHeight()) : 0;
    std::shared_ptr<Media::VertexList> particles = buildParticles(object, width, height);
    // Null leaves the object's own vertex list in place, while an empty list replaces it and ends
    // the drawing just after.
    if (!particles)
        return;
    object.vertexList = particles;
    if (particles->isEmpty())
        return;
    // The particle positions hold the emitter position already, and
    // getOutputView adds X, Y, Z: take them out for the draw.
    const float keptX = object.positionX, keptY = object.positionY, keptZ = object.positionZ;
    // With positionX 100 and X now 50, this leaves 50 and getOutputView brings it back to 100. A
    // particle born when X was 20 then flies out from 120, so it does not follow the moving
    // emitter.
    object.positionX -= static_cast<float>(x.getValue(object));
    object.positionY -= static_cast<float>(y.getValue(object));
    object.positionZ -= static_cast<float>(z.getValue(object));
    drawObject(object, target, image);
    object.positionX = keptX;
    object.positionY = keptY;
    object.positionZ = keptZ;
}

} // namespace Effect
