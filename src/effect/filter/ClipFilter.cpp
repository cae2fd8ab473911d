/*
 * Cuts up to four margins off a picture and lets the user drag them on the preview. filterVideo
 * rounds the margins to whole pixels, copies the remaining rectangle into a new buffer and shifts
 * the object's centre offset unless moveCentre is on. updateAnchor puts one handle on each edge
 * whose margin can be edited at the frame, storing the matrix and start point there. anchorEvent
 * works from the event's matrix and points to turn a cursor movement into a change of the margin
 * named by the flag.
 */
#include "effect/filter/ClipFilter.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/AnchorEffectBase.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <cmath>

namespace Effect {

namespace {

// Rounds halves away from zero, so 2.5 becomes 3; rendering thus works in whole pixels even when a
// moving value lies between two.
std::int32_t roundedPixels(const EffectItemNumber& item, const Render::RenderObject& object)
{
    return static_cast<std::int32_t>(std::round(item.getLimitedValue(object)));
}

// An item without a movement of its own holds one value, editable anywhere.
bool editableNow(const EffectItemNumber& item, const Render::RenderObject& object)
{
    return !item.movement || item.isEditableAt(object);
}

// The section point the context's frame sits on (the end point at the
// object's last frame), else the whole object.
std::int32_t currentSectionId(const Render::RenderObject& object)
{
    // Tested first, because the last frame belongs to the end point, whose index is the section
    // count, whatever the section offset is there.
    if (object.frame == object.object->end)
        return object.object->getSectionCount();
    if (object.sectionPosition.offset == 0.0)
        return object.sectionPosition.sectionIndex;
    return Anchor::AnchorId::WholeObject;
}

} // namespace

ClipFilter::ClipFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"クリッピング";
}

std::shared_ptr<EffectBase> ClipFilter::create()
{
    return std::make_shared<ClipFilter>();
}

std::unique_ptr<Media::ResourceBuffer> ClipFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    const std::int32_t t = roundedPixels(top, object);
    const std::int32_t b = roundedPixels(bottom, object);
    const std::int32_t l = roundedPixels(left, object);
    const std::int32_t r = roundedPixels(right, object);
    if (t == 0 && b == 0 && l == 0 && r == 0)
        return image;
    // Signed 64-bit, so margins wider than the picture give a negative size instead of wrapping:
    // 100 wide with l = 80 and r = 30 gives -10, and the result is a null image.
    const std::int64_t width = static_cast<std::int64_t>(image->getWidth()) - l - r;
    const std::int64_t height = static_cast<std::int64_t>(image->getHeight()) - t - b;
    if (width <= 0 || height <= 0)
        return nullptr;
    auto target =
        Media::ResourceBuffer::makeForOverwrite(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    target->copyRegionFrom(*image, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(t),
                           static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // With l = 10 and r = 0 the new middle lies 5 pixels right of the old one, so centerX drops by
    // 5 and still refers to the old middle. Equal opposite margins change nothing.
    if (!moveCentre.value) {
        object.centerX -= static_cast<float>(l - r) * 0.5f;
        object.centerY -= static_cast<float>(t - b) * 0.5f;
    }
    return target;
}

void ClipFilter::updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height)
{
    if (!object.anchorList || lock || !object.object || !object.scene)
        return;
    if (!AnchorEffectBase::isFocused(object) || object.scene->getLayer(object.object->layerIndex).layer->lock)
        return;
    // The anchor is given a shared pointer to this effect, which is looked up in the object's own
    // list. An effect that is not in that list gets no handles.
    std::shared_ptr<EffectBase> self;
    for (const std::shared_ptr<EffectBase>& effect : object.object->effects)
        if (effect.get() == this)
            self = effect;
    if (!self)
        return;

    // The view matrix is the frame's, so a small picture's handles sit at
    // its own edges and not at the frame's.
    const OutputView view = object.getOutputView();
    const Media::Matrix4 matrix =
        Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view);
    // Handle points are relative to the picture's middle with y downwards: 200 × 100 puts left at
    // (-100, 0) and top at (0, -50).
    const float halfWidth = static_cast<float>(width) * 0.5f;
    const float halfHeight = static_cast<float>(height) * 0.5f;
    struct Handle {
        const EffectItemNumber& item;
        Anchor::Float3 point;
        std::uint32_t flag;
    };
    const Handle handles[] = {
        {left, {-halfWidth, 0.0f, 0.0f}, Anchor::AnchorFlag::SideLeft},
        {top, {0.0f, -halfHeight, 0.0f}, Anchor::AnchorFlag::SideTop},
        {right, {halfWidth, 0.0f, 0.0f}, Anchor::AnchorFlag::SideRight},
        {bottom, {0.0f, halfHeight, 0.0f}, Anchor::AnchorFlag::SideBottom},
    };
    const std::int32_t id = currentSectionId(object);
    const std::shared_ptr<Edit::Object> owner = AnchorEffectBase::sharedObject(object);
    for (const Handle& handle : handles) {
        if (!editableNow(handle.item, object))
            continue;
        Anchor::AnchorItem& item = object.anchorList->addSmallPoint(owner, self, id, handle.point, matrix, handle.flag);
        // anchorEvent unprojects the cursor with a matrix and start point of the same names. Both
        // points start equal, so the first step measures from the edge's middle.
        item.matrix = matrix;
        item.startPoint = item.currentPoint = {handle.point[0], handle.point[1], handle.point[2], 1.0f};
    }
}

bool ClipFilter::anchorEvent(Anchor::AnchorEvent& event)
{
    if (event.type != Anchor::AnchorEvent::DragStep)
        return false;
    const std::optional<Anchor::Float4> p = event.unprojectCursor(
        event.startPoint, event.matrix, static_cast<float>(event.offsetX), static_cast<float>(event.offsetY));
    // A cursor that cannot be brought back into the picture's plane changes no margin, but the
    // drag step still counts as handled.
    if (!p || !event.object)
        return true;
    const double dx = (*p)[0] - event.currentPoint[0];
    const double dy = (*p)[1] - event.currentPoint[1];
    const auto apply = [&](std::uint32_t flag, EffectItemNumber& item, double delta) {
        // currentPoint advances only when the item took the delta, so a refused movement is not
        // counted as done. dx and dy were computed before, so this assignment does not disturb the
        // later calls.
        if ((event.flags & flag) && item.addSectionValue(*event.object, event.id, delta))
            event.currentPoint = *p;
    };
    apply(Anchor::AnchorFlag::SideLeft, left, dx);
    // The right and bottom margins grow as their edge moves towards the middle, against the axis,
    // hence the negated delta: dragging the right edge 4 to the left adds 4.
    apply(Anchor::AnchorFlag::SideRight, right, -dx);
    apply(Anchor::AnchorFlag::SideTop, top, dy);
    apply(Anchor::AnchorFlag::SideBottom, bottom, -dy);
    return true;
}

} // namespace Effect
