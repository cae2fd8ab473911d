/*
 * Places a flat picture by combining the context's own view with the X, Y, zoom, transparency and
 * blend items. outputVideo first asks isPixelExact which of two routes fits: the aligned draw, for
 * which it moves the context itself, or drawObject with camera and group removed. The keepPosition
 * and keepTransform flags of the context switch off the offset and the zoom.
 */
#include "effect/object/SimpleOutput.h"

#include "render/RenderObject.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

bool isWhole(float value)
{
    // NaN compares unequal to itself and so counts as not whole.
    return value == std::trunc(value);
}

} // namespace

SimpleOutput::SimpleOutput() : EffectBase(kName, EffectType::Output, EffectMedia::Video)
{
    objectClass = EffectMedia::Video;
}

SimpleOutput::~SimpleOutput() = default;

std::shared_ptr<EffectBase> SimpleOutput::create()
{
    return std::make_shared<SimpleOutput>();
}

OutputView SimpleOutput::getOutputView(Render::RenderObject& object)
{
    OutputView view = static_cast<const OutputView&>(object);
    if (!object.keepPosition) {
        // Whole pixels, halves away from zero.
        view.positionX += static_cast<float>(std::lround(x.getValue(object)));
        view.positionY += static_cast<float>(std::lround(y.getValue(object)));
    }
    if (!object.keepTransform) {
        const double factor = zoom.getValue(object) * 0.01;
        if (factor != 1.0) {
            view.scaleX = static_cast<float>(view.scaleX * factor);
            view.scaleY = static_cast<float>(view.scaleY * factor);
            view.scaleZ = static_cast<float>(view.scaleZ * factor);
        }
    }
    // Opacities multiply: a context alpha of 0.8 with 25 % transparency gives 0.8 * 0.75 = 0.6.
    view.alpha = static_cast<float>(view.alpha * (1.0 - transparency.getValue(object) * 0.01));
    // Blend value 0 leaves the mode the context already carries.
    if (blend.value != 0)
        view.blend = std::clamp(blend.value, 0, kLastBlendMode);
    return view;
}

bool SimpleOutput::isPixelExact(Render::RenderObject& object) const
{
    // X and Y need no test here because they are rounded before use, so only the context's own
    // position can bring in a fraction.
    const OutputView& own = object;
    return zoom.getValue(object) * 0.01 == 1.0 && own.scaleX == 1.0f && own.scaleY == 1.0f && own.scaleZ == 1.0f &&
           own.rotationX == 0.0f && own.rotationY == 0.0f && own.rotationZ == 0.0f && isWhole(own.positionX) &&
           isWhole(own.positionY) && isWhole(own.positionZ) && isWhole(own.centerX) && isWhole(own.centerY) &&
           isWhole(own.centerZ);
}

void SimpleOutput::outputVideo(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image)
{
    if (isPixelExact(object)) {
        // The aligned draw takes its offset from the context's position and
        // centre, so the whole-pixel offset goes into the context itself;
        // alpha and blend come from getOutputView.
        if (!object.keepPosition) {
            object.positionX += static_cast<float>(std::lround(x.getValue(object)));
            object.positionY += static_cast<float>(std::lround(y.getValue(object)));
        }
        if (image)
            drawAligned(object, target, *image);
        return;
    }
    // Never drawn in camera or group space.
    object.cameraObject.reset();
    object.groupObject.reset();
    drawObject(object, target, image);
}

} // namespace Effect
