/*
 * Shows and drags a point given by items X and Y on the object's plane, with Z held at 0. Each
 * anchor is projected by the view-projection matrix of a view whose centre is zeroed, and that
 * matrix and the start point are kept on the item. dragAnchor uses both to unproject the cursor
 * and adds the difference to the stored values. setSectionAnchor and getAnchorTransform leave the
 * context at another time, so the current anchor has to be built first.
 */
#include "effect/MoveXYAnchorEffect.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "render/RenderObject.h"

namespace Effect {

// Works on a copy, so the context's own centre is untouched. The caller must set the context's
// time beforehand.
OutputView MoveXYAnchorEffect::centredView(Render::RenderObject& object)
{
    OutputView view = object.getOutputView();
    view.centerX = view.centerY = view.centerZ = 0.0f;
    return view;
}

void MoveXYAnchorEffect::addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                   std::int32_t, std::int32_t)
{
    setCurrentAnchor(object, effect, Anchor::AnchorId::WholeObject, 0);
    if (!isFocused(object) || !moves())
        return;
    const std::int32_t n = object.object->getSectionCount() - 1;
    // Runs one past the last section index to include the end point: with a section count of 1, i
    // takes 0 and 1.
    for (std::int32_t i = 0; i <= n + 1; ++i)
        setSectionAnchor(object, effect, i, Anchor::AnchorFlag::SectionJump);
    addMovementPath(object, effect);
}

void MoveXYAnchorEffect::setCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                          std::int32_t id, std::uint32_t flags)
{
    const std::vector<EffectItemNumber*> items = positionItems();
    // These are the values at the frame after the movement is applied, unlike the stored ones in
    // setSectionAnchor.
    const Anchor::Float3 point{static_cast<float>(items[0]->getValue(object)),
                               static_cast<float>(items[1]->getValue(object)), 0.0f};
    const Media::Matrix4 matrix = getViewProjectionMatrix(centredView(object));
    const bool focused = isFocused(object);
    const bool moving = moves();
    if (!focused || moving)
        flags |= Anchor::AnchorFlag::HoverOnly;
    // Filter effects do not get the object flag, so their point is not marked as the anchor of the
    // object itself.
    if (type != EffectType::Filter)
        flags |= Anchor::AnchorFlag::ObjectAnchor;
    Anchor::AnchorItem& item =
        addPointAnchor(*object.anchorList, sharedObject(object), effect, id, point, matrix, flags);
    item.matrix = matrix;
    item.startPoint = item.currentPoint = {point[0], point[1], point[2], 1.0f};
    if (focused && moving)
        addCenterMark(*object.anchorList, effect, point, matrix);
}

void MoveXYAnchorEffect::setSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                          std::int32_t point, std::uint32_t flags)
{
    // A point without value indices gets no anchor, and the context's time is then left alone.
    const std::optional<std::vector<std::int32_t>> indices =
        sectionValueIndices(point, object.object->getSectionCount());
    if (!indices)
        return;
    const std::vector<EffectItemNumber*> items = positionItems();
    // The stored values, not passed through the movement.
    const auto stored = [&](std::size_t k) {
        const EffectItemNumber& item = *items[k];
        return static_cast<float>(item.getValueOf((*indices)[k]));
    };
    const Anchor::Float3 position{stored(0), stored(1), 0.0f};
    // Must come before the matrix is built, so that the view belongs to the section point. The
    // stored values are read by index and do not depend on the time.
    setContextTime(object, object.object->getSectionPoint(point));
    const Media::Matrix4 matrix = getViewProjectionMatrix(centredView(object));
    Anchor::AnchorItem& item =
        addPointAnchor(*object.anchorList, sharedObject(object), effect, point, position, matrix, flags);
    item.matrix = matrix;
    item.startPoint = item.currentPoint = {position[0], position[1], position[2], 1.0f};
}

// Projects the moved X and Y at the given time with the view of that same time, so it follows the
// movement between section points as well.
Anchor::Float4 MoveXYAnchorEffect::getAnchorTransform(Render::RenderObject& object, double time)
{
    setContextTime(object, time);
    const Media::Matrix4 matrix = getViewProjectionMatrix(centredView(object));
    const std::vector<EffectItemNumber*> items = positionItems();
    const auto x = static_cast<float>(items[0]->getValueAt(object, time));
    const auto y = static_cast<float>(items[1]->getValueAt(object, time));
    return Media::transform({x, y, 0.0f, 1.0f}, matrix);
}

void MoveXYAnchorEffect::dragAnchor(Anchor::AnchorEvent& event)
{
    // The start point and the matrix kept on the anchor lead the cursor back to the plane's
    // coordinates. On failure neither the event nor the items change.
    const std::optional<Anchor::Float4> q = event.unprojectCursor(
        event.startPoint, event.matrix, static_cast<float>(event.offsetX), static_cast<float>(event.offsetY));
    if (!q || !event.object)
        return;
    const double dx = (*q)[0] - event.currentPoint[0];
    const double dy = (*q)[1] - event.currentPoint[1];
    // Only X and Y move on, so the next step measures from here. A cursor going from 10 to 14 and
    // then to 15 adds 4 and then 1.
    event.currentPoint[0] = (*q)[0];
    event.currentPoint[1] = (*q)[1];
    const std::vector<EffectItemNumber*> items = positionItems();
    items[0]->addSectionValue(*event.object, event.id, dx);
    items[1]->addSectionValue(*event.object, event.id, dy);
}

} // namespace Effect
