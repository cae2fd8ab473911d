// Files dropped on the timeline's object area become objects at the place
// under the pointer, and the text that names the object under a resting
// pointer.

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"

#include "component/TimelineSnap.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/registry/EffectService.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"
#include "window/DropTarget.h"
#include "window/ToolTips.h"

#include <cstdlib>
#include <limits>

namespace Component {

namespace {

// Frames within this many pixels snap.
constexpr std::int32_t kSnapPixels = 8;

bool isObjectAlias(const std::wstring& path)
{
    return System::FileName::getFileExtension(path) == L"object";
}

} // namespace

// Converts the pixel column to a frame and adds the signed offset that findSnapFrame leaves in
// best. Drag-over, drop and the context menu all use it, so for the same x the guide line and the
// command agree.
std::int32_t EditLayerObjectControl::getPlaceFrame(std::int32_t x) const
{
    const Edit::Scene& scene = owner->getScene();
    const TimelineAxis axis = owner->getAxis();
    const std::int32_t frame = axis.frame(x);
    // The nearest boundary, grid line or cursor within 8 pixels' frames.
    const std::int32_t reach = kSnapPixels * 10000 / std::max(axis.zoom, 1);
    // One past the reach stands for "nothing to snap to". At zoom 10000 the reach is 8 frames and
    // none is 9; at 20000 they are 4 and 5. If best still equals none after the search, the frame
    // is returned as it was.
    const std::int32_t none = reach + 1;
    std::int32_t best = none;
    findSnapFrame(scene, axis, owner->getOptions().tempoGrid != 0, frame, best);
    return best == none ? frame : static_cast<std::int32_t>(std::int64_t{frame} + best);
}

bool EditLayerObjectControl::procDragOver(std::int32_t x, std::int32_t, Window::DropRecord& record)
{
    if (record.paths.empty())
        return false;
    const std::wstring& first = record.paths.front();
    const Effect::EffectService* effects = Effect::EffectService::current();
    // An alias is accepted even without an effect service, and the order of the tests keeps
    // isInputFile from being called through a null pointer.
    if (!isObjectAlias(first) && (effects == nullptr || !effects->isInputFile(first)))
        return false;
    drawInsertMarker(getPlaceFrame(x));
    Window::ToolTips::showAtCursor(L"レイヤーに追加", 0);
    return true;
}

void EditLayerObjectControl::procDragLeave()
{
    restoreStrip();
}

bool EditLayerObjectControl::procDrop(std::int32_t x, std::int32_t y, Window::DropRecord& record)
{
    // The guide line goes while the saved strip still matches the rows; once new objects are
    // painted, the strip would bring back the old picture.
    restoreStrip();
    const std::vector<std::wstring> paths = record.paths;
    const std::int32_t frame = getPlaceFrame(x);
    return Edit::EditCommand::createObjectsFromFiles(paths, owner->getAxis().layer(y), frame);
}

std::wstring EditLayerObjectControl::getHoverText() const
{
    const std::shared_ptr<Edit::Object>& object = hover_.object;
    // The hover target shares ownership, so the object may have left its layer by now; a negative
    // layer index gives no text.
    if (!object || object->layerIndex < 0 || object->effects.empty() || !object->effects.front())
        return {};
    Effect::EffectBase& effect = *object->effects.front();
    const std::wstring name =
        Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, std::wstring(effect.name));
    const std::wstring display = effect.getDisplayName();
    return display == name ? name : name + L" : " + display;
}

void EditLayerObjectControl::procMouseHover()
{
    const std::wstring text = getHoverText();
    if (!text.empty())
        Window::ToolTips::showAtCursor(text, -1);
}

} // namespace Component
