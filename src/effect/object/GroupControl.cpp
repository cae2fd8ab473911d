/*
 * Computes the world matrix, view matrix and planar flag of a group and chains them through nested
 * groups. controlVideo reads the results stored in the enclosing control, so for each frame the
 * outer group has to be run before the inner one.
 */
#include "effect/object/GroupControl.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/CameraView.h"
#include "media/RenderBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>

namespace Effect {

GroupControl::GroupControl() : GroupControl(kName, EffectType::Control, EffectMedia::Video) {}

GroupControl::GroupControl(const wchar_t* name, std::uint8_t type, std::uint8_t media) : MoveEffect(name, type, media)
{
    category = L"オブジェクト制御";
    positionGroup = &position;
}

OutputView GroupControl::getOutputView(Render::RenderObject& object)
{
    return movedBaseView(object);
}

std::shared_ptr<EffectBase> GroupControl::create()
{
    // Passes on this instance's own name, type and media, so a control made through the second
    // constructor yields one set up alike.
    return std::make_shared<GroupControl>(name, type, media);
}

// The product applies from left to right: rotation about Z, Y and X, then scale, then the move.
// With the move last, x is not scaled: at zoom 200 and x 50, a point at 10 lands at 70.
Media::Matrix4 GroupControl::getLocalMatrix(const Render::RenderObject& object) const
{
    using M = Media::Matrix4;
    const auto value = [&](const EffectItemNumber& item) { return static_cast<float>(item.getValue(object)); };
    const float scale = static_cast<float>(zoom.getValue(object) * 0.01);
    return M::rotationZ(value(rotationZ)) * M::rotationY(value(rotationY)) * M::rotationX(value(rotationX)) *
           M::scaling(scale, scale, scale) * M::translation(value(x), value(y), value(z));
}

// The comparisons are exact, so a rotation of 360 already counts as not planar; x and y may take
// any value.
bool GroupControl::isPlanarMove(const Render::RenderObject& object) const
{
    return zoom.getValue(object) == 100.0 && z.getValue(object) == 0.0 && rotationX.getValue(object) == 0.0 &&
           rotationY.getValue(object) == 0.0 && rotationZ.getValue(object) == 0.0;
}

// Puts the group's position on the view axis for the projection, then shifts the result back in
// clip space, so perspective converges on the group and not on the frame's centre. For x = 480 in
// a width of 1920 the shift is 0.5, a quarter of the frame; y is negated because clip space points
// up.
Media::Matrix4 GroupControl::getGroupProjection(float x, float y, std::int32_t width, std::int32_t height)
{
    using M = Media::Matrix4;
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    // The default camera's projection (focal 1024): clip w = view z, clip z = 51.2.
    const M projection = CameraView::getProjectionMatrix(CameraView::kDefaultFocal, width, height);
    return M::translation(-x, -y, 1024.0f) * projection * M::translation(2.0f * x / w, -2.0f * y / h, 0.0f);
}

namespace {

// The group control of the enclosing group object named by the context.
const GroupControl* enclosingControlOf(const Render::RenderObject& object)
{
    const auto& group = object.groupObject;
    if (!group || group->effects.empty())
        return nullptr;
    // Only the first effect is looked at; if it is no group control, the caller treats the group
    // as outermost.
    return dynamic_cast<const GroupControl*>(group->effects.front().get());
}

} // namespace

void GroupControl::controlVideo(Render::RenderObject& object)
{
    const Media::Matrix4 local = getLocalMatrix(object);
    if (const GroupControl* outer = enclosingControlOf(object)) {
        // The own transform first, then the outer one; the outermost group's
        // centre stays the centre of perspective.
        worldMatrix = local * outer->worldMatrix;
        viewMatrix = outer->viewMatrix;
        // One tilted or zoomed level is enough to make every group nested inside it non-planar.
        planar = outer->planar && isPlanarMove(object);
        return;
    }
    // The frame buffer's size; outside a render, the scene's.
    std::int32_t width = object.scene ? object.scene->getFrameWidth() : 0;
    std::int32_t height = object.scene ? object.scene->getFrameHeight() : 0;
    if (object.frameBuffer) {
        width = static_cast<std::int32_t>(object.frameBuffer->width);
        height = static_cast<std::int32_t>(object.frameBuffer->height);
    }
    worldMatrix = local;
    viewMatrix = getGroupProjection(static_cast<float>(x.getValue(object)), static_cast<float>(y.getValue(object)),
                                    width, height);
    planar = isPlanarMove(object);
}

} // namespace Effect
