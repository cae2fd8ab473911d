/*
 * Shifts an object's position and builds the preview anchors that show and drag the shift.
 * filterVideo adds X, Y and Z to the render object, and addAnchor later takes them out again. The
 * anchor methods therefore start from a view without this filter's share and add the values they
 * need: those of the current frame, of one stored point or of a given time. The current and the
 * section anchor then both go through addViewAnchor.
 */
#include "effect/filter/BasicMove.h"

#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

BasicMove::BasicMove() : MoveXYZAnchorEffect(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"基本効果";
    // The base class works on this instance's own group, which must live as long as the instance
    // does.
    positionGroup = &group;
}

std::shared_ptr<EffectBase> BasicMove::create()
{
    return std::make_shared<BasicMove>();
}

std::unique_ptr<Media::ResourceBuffer> BasicMove::filterVideo(Render::RenderObject& object,
                                                              std::unique_ptr<Media::ResourceBuffer> image)
{
    object.positionX += static_cast<float>(x.getValue(object));
    object.positionY += static_cast<float>(y.getValue(object));
    object.positionZ += static_cast<float>(z.getValue(object));
    return image;
}

void BasicMove::addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                          std::int32_t height)
{
    // The anchors run after the filters, so the position holds this
    // filter's share; updateAnchor puts the position back afterwards.
    object.positionX -= static_cast<float>(x.getValue(object));
    object.positionY -= static_cast<float>(y.getValue(object));
    object.positionZ -= static_cast<float>(z.getValue(object));
    // Has to follow the subtraction, or the anchors would count the shift twice: a position of 150
    // that includes X = 50 must be back at 100 here.
    MoveXYAnchorEffect::addAnchor(object, effect, width, height);
}

void BasicMove::addViewAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                              const OutputView& view, std::int32_t id, std::uint32_t flags, bool withCentreMark)
{
    const Media::Matrix4 matrix =
        Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view);
    const Anchor::Float3 origin{0.0f, 0.0f, 0.0f};
    Anchor::AnchorItem& item =
        addPointAnchor(*object.anchorList, sharedObject(object), effect, id, origin, matrix, flags);
    // The drag moves the position itself, which the world-view matrix
    // projects.
    item.matrix = Render::RenderObject::getWorldViewMatrix(view);
    // Start and current point are equal because nothing has been dragged yet; w = 1 lets the
    // matrix's translation take effect.
    item.startPoint = item.currentPoint = {view.positionX, view.positionY, view.positionZ, 1.0f};
    if (withCentreMark)
        addCenterMark(*object.anchorList, effect, origin, matrix);
}

void BasicMove::setCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                 std::int32_t id, std::uint32_t flags)
{
    OutputView view = centredView(object);
    view.positionX += static_cast<float>(x.getValue(object));
    view.positionY += static_cast<float>(y.getValue(object));
    view.positionZ += static_cast<float>(z.getValue(object));
    const bool focused = isFocused(object);
    const bool moving = moves();
    // Only a focused object without movement gets by without HoverOnly being added. A focused
    // moving one gets the flag and the centre mark, an unfocused one the flag alone.
    if (!focused || moving)
        flags |= Anchor::AnchorFlag::HoverOnly;
    addViewAnchor(object, effect, view, id, flags, focused && moving);
}

void BasicMove::setSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                 std::int32_t point, std::uint32_t flags)
{
    const std::optional<std::vector<std::int32_t>> indices =
        sectionValueIndices(point, object.object->getSectionCount());
    // Leaves before the context time is touched when the point has no value indices.
    if (!indices)
        return;
    // The time is set before the view is taken from the object, so the view is built with the
    // context already at this point.
    setContextTime(object, object.object->getSectionPoint(point));
    OutputView view = centredView(object);
    // The stored values, not passed through the movement.
    view.positionX += static_cast<float>(x.getValueOf((*indices)[0]));
    view.positionY += static_cast<float>(y.getValueOf((*indices)[1]));
    view.positionZ += static_cast<float>(z.getValueOf((*indices)[2]));
    addViewAnchor(object, effect, view, point, flags, false);
}

Anchor::Float4 BasicMove::getAnchorTransform(Render::RenderObject& object, double time)
{
    setContextTime(object, time);
    OutputView view = centredView(object);
    // Unlike the section anchor, this asks for the values at a time, so it also serves moments
    // between the stored points.
    view.positionX += static_cast<float>(x.getValueAt(object, time));
    view.positionY += static_cast<float>(y.getValueAt(object, time));
    view.positionZ += static_cast<float>(z.getValueAt(object, time));
    const Media::Matrix4 matrix =
        Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view);
    // Transforming the origin with w = 1 gives the place of the object's own origin under the same
    // world and view matrices that addViewAnchor uses for its point.
    return Media::transform({0.0f, 0.0f, 0.0f, 1.0f}, matrix);
}

} // namespace Effect
