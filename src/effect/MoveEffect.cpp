/*
 * Builds the on-screen anchors of an object placed by X, Y and Z, and turns drags on them back
 * into stored section values. addAnchor settles centerAnchor, then adds the current anchor and,
 * for the focused object shown in the settings, edit handles, section anchors and the path.
 * Builders derive matrices from an output view and leave the position matrix and start point on
 * the item. dragAnchor unprojects the cursor with those and picks a resize, an axis move or a free
 * move. sectionView and getAnchorTransform move the context's time without restoring it, so the
 * frame's own view must be read first.
 */
#include "effect/MoveEffect.h"

#include "anchor/AnchorControl.h"
#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/object/CameraControl.h"
#include "effect/object/GroupControl.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

using Anchor::Float3;
using Anchor::Float4;
namespace Flag = Anchor::AnchorFlag;

// Falls back to default-constructed options while no edit service exists, so callers need no null
// check. The reference may point into the service, so read it at once rather than keep it.
const Edit::EditService::Options& moveOptions()
{
    static const Edit::EditService::Options defaults;
    if (Edit::EditService* edit = Edit::EditService::current())
        return edit->getOptions();
    return defaults;
}

// Only the first effect of the group object is looked at. The result is null without a group, with
// an empty effect list, or when that first effect is of another type.
GroupControl* groupOf(const OutputView& view)
{
    if (!view.groupObject || view.groupObject->effects.empty())
        return nullptr;
    return dynamic_cast<GroupControl*>(view.groupObject->effects.front().get());
}

CameraControl* cameraOf(const OutputView& view)
{
    if (!view.cameraObject || view.cameraObject->effects.empty())
        return nullptr;
    return dynamic_cast<CameraControl*>(view.cameraObject->effects.front().get());
}

void zeroCentre(OutputView& view)
{
    view.centerX = view.centerY = view.centerZ = 0.0f;
}

Float4 positionOf(const OutputView& view)
{
    return {view.positionX, view.positionY, view.positionZ, 1.0f};
}

// The clipping button's style bitmap entry (the white clipping picture while
// "VisibleClippingObject" is 0, the grey one while it is not); the preview
// makes and draws the bitmap on the main thread.
std::int32_t clippingButtonIcon(bool visible)
{
    return visible ? 11 : 10;
}

} // namespace

// The clip matrix draws the image's own coordinates, while the position matrix leaves out the
// object's world matrix. Unprojecting through the latter therefore yields values that can be added
// to X, Y and Z directly.
MoveEffect::Matrices MoveEffect::matricesOf(const OutputView& view)
{
    Matrices m;
    m.world = Render::RenderObject::getWorldMatrix(view);
    m.viewProjection = Render::RenderObject::getViewMatrix(view);
    m.clip = m.world * m.viewProjection;
    const GroupControl* group = groupOf(view);
    m.position = group ? group->worldMatrix * m.viewProjection : m.viewProjection;
    return m;
}

// The time is set before the view is taken, so camera and group are those at the section point.
// The context stays at that time afterwards. Both the position items and the indices must hold at
// least three entries, in X, Y, Z order.
OutputView MoveEffect::sectionView(Render::RenderObject& object, std::int32_t point,
                                   const std::vector<std::int32_t>& indices)
{
    const std::vector<EffectItemNumber*> items = positionItems();
    setContextTime(object, object.object->getSectionPoint(point));
    OutputView view = object.getOutputView();
    // The stored values, not passed through the movement, on top of the
    // position of the scope the object is in.
    view.positionX = static_cast<float>(items[0]->getValueOf(indices[0])) + object.positionX;
    view.positionY = static_cast<float>(items[1]->getValueOf(indices[1])) + object.positionY;
    view.positionZ = static_cast<float>(items[2]->getValueOf(indices[2])) + object.positionZ;
    return view;
}

// Copies the OutputView part of the object itself rather than calling getOutputView, then adds the
// item values at the context's current time. The object is left unchanged.
OutputView MoveEffect::movedBaseView(Render::RenderObject& object) const
{
    const std::vector<EffectItemNumber*> items = positionItems();
    OutputView view = static_cast<const OutputView&>(object);
    view.positionX += static_cast<float>(items[0]->getValue(object));
    view.positionY += static_cast<float>(items[1]->getValue(object));
    view.positionZ += static_cast<float>(items[2]->getValue(object));
    return view;
}

// ---------------------------------------------------------------- building

void MoveEffect::addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                           std::int32_t height)
{
    if (!object.anchorList)
        return;
    // Set before any anchor is built, because addEditHandles, addSectionAnchor and useSectionArea
    // all read it. It also stays valid for later getAnchorTransform calls.
    centerAnchor = (object.fixedSizeFocus || moveOptions().displayObjectCenterAnchor) ? 1 : 0;

    std::uint32_t currentFlags = Flag::ObjectAnchor;
    std::uint32_t sectionFlags = Flag::SectionJump;
    // Snapping works with the scene's size alone: only without a camera and
    // outside any group that rotates, zooms or lifts its content.
    const GroupControl* group = groupOf(object);
    // A group object whose first effect is not a GroupControl gives a null group here and so
    // counts as not planar, which turns snapping off.
    if (!object.cameraObject && (!object.groupObject || (group && group->planar))) {
        currentFlags |= Flag::Snap | Flag::SnapTarget;
        sectionFlags |= Flag::Snap;
    }

    if (object.object->clipping && object.clippingButton) {
        Render::RenderService* render = Render::RenderService::current();
        const bool visible = render && render->getVideoWorker().visibleClippingObject != 0;
        Anchor::AnchorItem& button =
            object.anchorList->addButton(sharedObject(object), effect, Anchor::AnchorId::ClippingButton, nullptr);
        button.styleBitmap = clippingButtonIcon(visible);
        // At most one button per frame: the first clipping object has it.
        object.clippingButton = 0;
    }

    // Comes before the section work below, which moves the context's time; the current anchor
    // needs the view at the frame being rendered.
    addCurrentAnchor(object, effect, width, height, currentFlags);

    const Component::SettingComponent* setting = Component::SettingComponent::current();
    if (!isFocused(object) || !setting)
        return;
    // Focus alone is not enough: the handles use the section point the settings show, which means
    // nothing for another object.
    const Component::SettingComponent::Shown shown = setting->shownForRender();
    if (shown.object != object.object)
        return;
    addEditHandles(object, effect, shown.point, width, height);
    if (moves()) {
        // Sections have one more boundary than their count. With a section count of 3, n is 2 and
        // i runs from 0 to 3, giving four anchors, the last one at the object's end.
        const std::int32_t n = object.object->getSectionCount() - 1;
        for (std::int32_t i = 0; i <= n + 1; ++i)
            addSectionAnchor(object, effect, i, width, height, sectionFlags);
        addMovementPath(object, effect);
    }
}

void MoveEffect::addCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                  std::int32_t width, std::int32_t height, std::uint32_t flags)
{
    // A fixed-size focus is drawn as a point at the local origin, so the centre is zeroed to make
    // that origin fall on the position. An outline keeps its centre.
    OutputView view = object.getOutputView();
    if (object.fixedSizeFocus)
        zeroCentre(view);
    const Matrices m = matricesOf(view);
    const bool focused = isFocused(object);
    // The current anchor of a moving object lies between stored points, so it is marked
    // hover-only, as are those of all unfocused objects. Only a focused object that does not move
    // gets it without that flag.
    if (!focused || moves())
        flags |= Flag::HoverOnly;
    Anchor::AnchorList& list = *object.anchorList;
    Anchor::AnchorItem& item =
        object.fixedSizeFocus
            ? list.addPoint(sharedObject(object), effect, Anchor::AnchorId::WholeObject, {0.0f, 0.0f, 0.0f}, m.clip,
                            flags)
            : list.addArea(sharedObject(object), effect, Anchor::AnchorId::WholeObject, width, height, m.clip, flags);
    item.matrix = m.position;
    item.startPoint = item.currentPoint = positionOf(view);
    if (!focused)
        return;

    // The centre goes through the clip matrix, which carries it to the position. This also holds
    // after zeroCentre, since both the point and the world matrix use the same centre values.
    list.addCross(effect.get(), Media::transform({view.centerX, view.centerY, view.centerZ, 1.0f}, m.clip), nullptr);
    const GroupControl* group = groupOf(view);
    if (group) {
        static constexpr Float4 kCenterGroupFallback{1.0f, 0.5f, 0.0f, 1.0f};
        const Float4 colour = getStyleColor("CenterGroup", kCenterGroupFallback);
        list.addCross(effect.get(), Media::transform({0.0f, 0.0f, 0.0f, 1.0f}, group->worldMatrix * m.viewProjection),
                      &colour);
    }
    // Writes into the camera effect itself, and only for the focused object. Inside a group the
    // position is relative to the group, so the group's world matrix is applied first to get a
    // point in world space.
    if (CameraControl* camera = cameraOf(view))
        camera->focusPoint = group ? Media::transform(positionOf(view), group->worldMatrix) : positionOf(view);
}

void MoveEffect::addEditHandles(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                std::int32_t point, std::int32_t width, std::int32_t height)
{
    const Edit::Object& target = *object.object;
    const std::optional<std::vector<std::int32_t>> indices = sectionValueIndices(point, target.getSectionCount());
    if (!indices)
        return;
    // A moving object is edited at its section point, so the handles sit on the stored values
    // there. Without movement the view at the frame already shows the stored position.
    OutputView view = moves() ? sectionView(object, point, *indices) : object.getOutputView();
    const Matrices m = matricesOf(view);

    // Picks the section point the drag will write to. With a section count of 3, the object's end
    // frame gives id 3 and a frame exactly on the start of section 1 gives id 1. Between
    // boundaries the id stays WholeObject.
    const std::int32_t n = target.getSectionCount() - 1;
    std::int32_t id = Anchor::AnchorId::WholeObject;
    if (object.frame == target.end)
        id = n + 1;
    else if (object.sectionPosition.offset == 0.0)
        id = object.sectionPosition.sectionIndex;

    Anchor::AnchorList& list = *object.anchorList;
    if (view.cameraObject) {
        const float x = view.positionX;
        const float y = view.positionY;
        const float z = view.positionZ;
        // The first entry is the position and the other three are 40 units from it in the negative
        // direction of X, Y and Z. All four are projected with the position matrix, so the handles
        // follow the group's axes and not the object's own rotation.
        const Float4 axis[4] = {
            Media::transform({x, y, z, 1.0f}, m.position),
            Media::transform({x - 40.0f, y, z, 1.0f}, m.position),
            Media::transform({x, y - 40.0f, z, 1.0f}, m.position),
            Media::transform({x, y, z - 40.0f, 1.0f}, m.position),
        };
        constexpr std::uint32_t axisFlags[3] = {Flag::AxisDrag | Flag::AxisX, Flag::AxisDrag | Flag::AxisY,
                                                Flag::AxisDrag | Flag::AxisZ};
        for (int k = 0; k < 3; ++k)
            list.addAxisHandle(axis[0], axis[k + 1], sharedObject(object), effect, id, {x, y, z}, m.position,
                               axisFlags[k]);
    }

    // Corner handles need something to scale and an outline to sit on. There is no size item for
    // some effects, and centerAnchor reduces the outline to a point.
    EffectItemNumber* size = getSizeItem(target);
    if (!size || centerAnchor)
        return;
    // True only if the size item and every position item have a movement with sectionSynced set. A
    // missing movement counts as not synced. Otherwise the handles appear only on the object's
    // first and last frame.
    bool synced = size->movement && size->movement->sectionSynced;
    for (const EffectItemNumber* item : positionItems())
        synced = synced && item->movement && item->movement->sectionSynced;
    if (!synced && object.frame != target.start && object.frame != target.end)
        return;
    if (!size->isEditableAt(object))
        return;
    // The fourth component is 0, so the centre is treated as a direction: it is rotated and
    // scaled, but no translation is added.
    Float4 aux =
        Media::transform({view.centerX, view.centerY, view.centerZ, 0.0f}, Render::RenderObject::getAnchorMatrix(view));
    // The fourth slot is reused to carry the size as a factor, so 150 becomes 1.5. dragResize
    // multiplies by 100 again when it writes the new size.
    aux[3] = static_cast<float>(size->getValue(object) * 0.01);
    // Marks the case where getSizeItem chose the input's own size and not this effect's zoom item.
    const std::uint32_t flags = size != sizeItem ? Flag::ResizeSize : 0u;
    list.addResizeHandles(sharedObject(object), effect, id, width, height,
                          {object.positionX, object.positionY, object.positionZ}, aux,
                          Render::RenderObject::getLocalMatrix(view), m.clip, m.position, flags);
}

// Adds nothing when the point has no value indices. With centerAnchor set the view's centre is
// zeroed first, so the point anchor, placed at the local origin, falls on the position.
void MoveEffect::addSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                  std::int32_t point, std::int32_t width, std::int32_t height, std::uint32_t flags)
{
    const std::optional<std::vector<std::int32_t>> indices =
        sectionValueIndices(point, object.object->getSectionCount());
    if (!indices)
        return;
    OutputView view = sectionView(object, point, *indices);
    if (centerAnchor)
        zeroCentre(view);
    const Matrices m = matricesOf(view);
    Anchor::AnchorList& list = *object.anchorList;
    Anchor::AnchorItem& item =
        useSectionArea(object) ? list.addArea(sharedObject(object), effect, point, width, height, m.clip, flags)
                               : list.addPoint(sharedObject(object), effect, point, {0.0f, 0.0f, 0.0f}, m.clip, flags);
    item.matrix = m.position;
    item.startPoint = item.currentPoint = positionOf(view);
}

// Outlines are used at section points only when size and position share those points, or on the
// object's first or last frame. In other cases the size has no stored value that belongs to the
// point, so a plain point is used.
bool MoveEffect::useSectionArea(const Render::RenderObject& object) const
{
    if (centerAnchor)
        return false;
    bool synced = true;
    for (const EffectItemNumber* item : positionItems())
        synced = synced && item->movement && item->movement->sectionSynced;
    if (synced)
        if (const EffectItemNumber* size = getSizeItem(*object.object);
            size && size->movement && size->movement->sectionSynced)
            return true;
    return object.frame == object.object->start || object.frame == object.object->end;
}

// The input's item is chosen only for an Output effect on an object whose first effect is an
// Input, and only if its movement is the very one findMovement returns for no movement. The result
// can be null, because sizeItem can be.
EffectItemNumber* MoveEffect::getSizeItem(const Edit::Object& object) const
{
    if (type != EffectType::Output || object.effects.empty() || object.effects.front()->type != EffectType::Input)
        return sizeItem;
    auto* size = dynamic_cast<EffectItemNumber*>(object.effects.front()->findItem(L"サイズ"));
    if (size && size->movement == findMovement(L"移動無し"))
        return size;
    return sizeItem;
}

// Gives the projected local origin at the given time. It relies on centerAnchor from the last
// addAnchor and leaves the context at that time.
Anchor::Float4 MoveEffect::getAnchorTransform(Render::RenderObject& object, double time)
{
    setContextTime(object, time);
    OutputView view = object.getOutputView();
    if (centerAnchor)
        zeroCentre(view);
    return Media::transform({0.0f, 0.0f, 0.0f, 1.0f}, getViewProjectionMatrix(view));
}

// ---------------------------------------------------------------- dragging

void MoveEffect::dragAnchor(Anchor::AnchorEvent& event)
{
    // Nothing in the event or the items has changed yet at the check below, so a cursor that
    // cannot be unprojected simply skips this step of the drag.
    std::optional<Float4> cursor = event.unprojectCursor(
        event.startPoint, event.matrix, static_cast<float>(event.offsetX), static_cast<float>(event.offsetY));
    if (!cursor || !event.object)
        return;
    Float4 q = *cursor;
    // Copied, because currentPoint is overwritten a few lines down while the snapping branch still
    // needs the old value.
    const Float4 previous = event.currentPoint;
    double dx = q[0] - previous[0];
    double dy = q[1] - previous[1];
    const double dz = q[2] - previous[2];
    // Stored before the branches, since dragResize reads the cursor's place from currentPoint and
    // not from a parameter.
    event.currentPoint = q;
    const std::vector<EffectItemNumber*> items = positionItems();
    const Edit::Object& target = *event.object;

    if (event.flags & Flag::Resize) {
        dragResize(event);
        return;
    }
    // Only one axis changes, even when several axis flags are set: X is tested first, then Y, then
    // Z. With a factor of 0.5 and a dx of 10, X grows by 5.
    if (event.flags & Flag::AxisDrag) {
        // The anchor control sets auxPoint.x from the handle's screen length.
        const double k = event.auxPoint[0];
        if (event.flags & Flag::AxisX)
            items[0]->addSectionValue(target, event.id, k * dx);
        else if (event.flags & Flag::AxisY)
            items[1]->addSectionValue(target, event.id, k * dy);
        else if (event.flags & Flag::AxisZ)
            items[2]->addSectionValue(target, event.id, k * dz);
        return;
    }
    // The snapped point becomes the new currentPoint, so steps still add up to the true distance.
    // From 100, a cursor at 107 snapped to 110 adds 10; a next cursor at 130 without a snap adds
    // 20, 30 in total. Keeping 107 would add 23 and drift by 3. Z is never snapped.
    if (moveOptions().anchorObjectMoveSnap && (event.flags & Flag::Snap)) {
        snapDragPoint(event, q);
        dx = q[0] - previous[0];
        dy = q[1] - previous[1];
        event.currentPoint = q;
    }
    items[0]->addSectionValue(target, event.id, dx);
    items[1]->addSectionValue(target, event.id, dy);
    items[2]->addSectionValue(target, event.id, dz);
}

void MoveEffect::snapDragPoint(Anchor::AnchorEvent& event, Float4& q)
{
    Anchor::AnchorControl* control = event.control;
    if (!control)
        return;
    const Anchor::AnchorItem* item = nullptr;
    // Finds the anchor being dragged by object, effect, id and flags together. Without a match q
    // stays as it was and the drag goes on unsnapped.
    for (const Anchor::AnchorItem* candidate : control->hitItems)
        if (candidate->object == event.object && candidate->effect == event.effect && candidate->id == event.id &&
            candidate->flags == event.flags) {
            item = candidate;
            break;
        }
    if (!item)
        return;

    std::vector<Anchor::Float2>& sources = control->snapScratch;
    sources.clear();
    // An outline brings in the snap points of all selected objects, so any of them can catch on a
    // target. Other anchors use only their own points.
    if (item->flags & Flag::SnapTarget) {
        for (const Anchor::AnchorControl::SnapPoint& point : control->snapPoints)
            if (point.object && point.object->selected)
                sources.push_back({point.x, point.y});
    } else {
        sources = item->snapPoints;
    }

    const auto& rect = control->videoRect; // left, top, right, bottom
    // Converts 8 pixels to a coordinate range that is 2 wide: for a video area 800 pixels wide, 8
    // / 400 = 0.02. The lower limit of 1 keeps an empty rectangle from dividing by zero.
    const float tx = 8.0f / (std::max(1.0f, rect[2] - rect[0]) * 0.5f);
    const float ty = 8.0f / (std::max(1.0f, rect[3] - rect[1]) * 0.5f);
    const Edit::Scene* scene = event.object->scene;
    if (!scene)
        if (Edit::EditService* edit = Edit::EditService::current())
            scene = edit->getCurrentScene().get();
    if (!scene)
        return;
    const float hw = static_cast<float>(scene->getFrameWidth()) * 0.5f;
    // Negative because Y grows in opposite directions in the scene and in the snap coordinates. At
    // a frame height of 1080, hh is -540, so a move of +54 becomes -0.1.
    const float hh = -(static_cast<float>(scene->getFrameHeight()) * 0.5f);
    // The whole movement since the drag began, not the last step; it is added to the source points
    // below.
    const float mx = (q[0] - item->startPoint[0]) / hw;
    const float my = (q[1] - item->startPoint[1]) / hh;

    // Not the nearest target: the last one within the threshold wins.
    float bx = 0.0f;
    float by = 0.0f;
    for (const Anchor::Float2& s : sources)
        for (const Anchor::AnchorControl::SnapPoint& t : control->snapPoints) {
            // Selected objects and the dragged one are not valid targets, or the drag would catch
            // on its own points. Points without an object remain usable.
            if (t.object == event.object.get() || (t.object && t.object->selected))
                continue;
            // With tx at 0.02, a source at 0.38 moved by 0.11 lies at 0.49. A target at 0.5 is
            // within reach and gives bx = 0.01, which is 9.6 units at a frame width of 1920.
            if (std::fabs(t.x - (s[0] + mx)) < tx)
                bx = t.x - (s[0] + mx);
            if (std::fabs(t.y - (s[1] + my)) < ty)
                by = t.y - (s[1] + my);
        }
    // Both corrections are still 0 if no target was in reach, so q then stays put.
    q[0] += hw * bx;
    q[1] += hh * by;
}

void MoveEffect::dragResize(Anchor::AnchorEvent& event)
{
    EffectItemNumber* size = getSizeItem(*event.object);
    if (!size)
        return;
    const Float4& c = event.auxPoint;
    const Float4& a = event.auxVector;
    // Both vectors start at the opposite corner: v leads to the dragged corner at the start of the
    // drag, u to the cursor now.
    const double vx = event.startPoint[0] - c[0];
    const double vy = event.startPoint[1] - c[1];
    const double vz = event.startPoint[2] - c[2];
    const double ux = event.currentPoint[0] - c[0];
    const double uy = event.currentPoint[1] - c[1];
    // Lengths and direction in the plane; past the opposite corner the
    // size goes to its smallest, 16 units of the diagonal.
    const double r = (ux * vx + uy * vy > 0.0) ? std::max(std::hypot(ux, uy), 16.0) : 16.0;
    // The start diagonal has the same lower limit, which also rules out a division by zero. For
    // the v above, 200 long, r = 400 gives a ratio of 2.
    const double ratio = r / std::max(std::hypot(vx, vy), 16.0);
    // From the opposite corner half the diagonal to the image's middle, then
    // the auxiliary vector to the position; all from the drag's start state.
    const double px = c[0] + ratio * (0.5 * vx + a[0]);
    const double py = c[1] + ratio * (0.5 * vy + a[1]);
    const double pz = c[2] + ratio * (0.5 * vz + a[2]);
    const Edit::Object& target = *event.object;
    // Sets values instead of adding to them, since every step is worked out afresh from the start
    // state. A start factor of 1.5 and a ratio of 2 store a size of 300.
    size->setSectionValue(target, event.id, ratio * a[3] * 100.0);
    const std::vector<EffectItemNumber*> items = positionItems();
    // The items hold offsets, so the base is taken off the absolute position before it is stored.
    items[0]->setSectionValue(target, event.id, px - event.basePoint[0]);
    items[1]->setSectionValue(target, event.id, py - event.basePoint[1]);
    items[2]->setSectionValue(target, event.id, pz - event.basePoint[2]);
}

} // namespace Effect
