/*
 * Carries out the edit menu's range, selection, clipboard and cache commands, and builds the menu
 * that offers them along with commands of EditCommand, EditService and UndoService. The entries
 * capture no menu object: each command and enable condition starts from the current service and
 * scene, and does nothing or answers false when there is none. The small helpers at the top give
 * that shared access. Enable conditions only inspect the objects a command would work on; the
 * changes go through EditCommand, EditService or the undo service.
 */
#include "menu/EditMenu.h"

#include "cache/CacheService.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "event/EventService.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "plugin/io/InputService.h"
#include "render/RenderService.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Menu {

namespace {

using Edit::EditCommand;
using Edit::EditService;
using Edit::Scene;

// Pixel formats of the clipboard copies: B8G8R8X8 and B8G8R8A8.
constexpr std::uint32_t kOpaqueFormat = 88;
constexpr std::uint32_t kAlphaFormat = 87;

// A static inside the function is built at first use, so the callback can be set at any time
// without depending on the initialization order of other files.
EditMenu::ScriptReload& scriptReload()
{
    static EditMenu::ScriptReload reload;
    return reload;
}

// The pointer does not keep the scene alive. It is meant for the current call; callers fetch it
// again each time instead of storing it.
Scene* currentScene()
{
    EditService* edit = EditService::current();
    return edit != nullptr ? edit->getCurrentScene().get() : nullptr;
}

// The objects that the commands act on, as EditCommand itself determines them, so that enable
// conditions and commands agree. Without a scene the list is empty, which the conditions read as
// nothing to do.
std::vector<EditCommand::ObjectPointer> targets()
{
    Scene* scene = currentScene();
    return scene != nullptr ? EditCommand::getTargets(*scene).objects : std::vector<EditCommand::ObjectPointer>{};
}

// Gives 0 without a scene, the same as a cursor on the first frame; a caller that must tell the
// two apart has to test currentScene itself.
std::int32_t cursorFrame()
{
    Scene* scene = currentScene();
    return scene != nullptr ? scene->cursorFrame : 0;
}

// Takes 64 bits so that callers can add or subtract a frame without overflow. One before frame 0
// arrives as -1 and becomes 0; one after 2147483647 stays at 2147483647.
void setFrame(std::int64_t frame)
{
    if (EditService* edit = EditService::current())
        edit->setFrame(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, std::numeric_limits<std::int32_t>::max())));
}

// A range counts only when both ends are set. A negative value at either end means there is none.
bool hasRange(const Scene& scene)
{
    return scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0;
}

// The object of layer at or after frame whose start is at or before limit;
// empty when there is none.
EditCommand::ObjectPointer objectFrom(const Scene& scene, std::int32_t layer, std::int32_t frame, std::int32_t limit)
{
    const Edit::SceneLayer& slot = scene.getLayer(layer);
    const auto found = slot.lowerBound(frame);
    if (found == slot.objects.end() || (*found)->start > limit)
        return {};
    return *found;
}

// The object must not be null, as its start is read here. The start frame already fits 32 bits, so
// the service is called directly, without the clamping helper.
void focusAndMove(EditService& edit, const EditCommand::ObjectPointer& object)
{
    edit.setFocusObject(object);
    edit.setFrame(object->start);
}

} // namespace

EditMenu::EditMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void EditMenu::setScriptReload(ScriptReload reload)
{
    scriptReload() = std::move(reload);
}

// ---------------------------------------------------------------- ranges

void EditMenu::setRangeStart()
{
    Scene* scene = currentScene();
    if (scene == nullptr)
        return;
    // Keeps the old end when the cursor is not past it: end 100 and cursor 40 give 40 to 100.
    // Otherwise the last end frame of the scene takes its place: with cursor 150 and last frame
    // 300 the range is 150 to 300. If the cursor lies beyond the last frame too, the two swap, so
    // cursor 150 and last frame 120 give 120 to 150, and the start never exceeds the end.
    const std::int32_t cursor = scene->cursorFrame;
    const std::int32_t end = scene->frameRangeEnd;
    const std::int32_t last = scene->getLastEndFrame();
    if (end >= 0 && cursor <= end)
        EditCommand::setFrameRange(*scene, cursor, end);
    else if (cursor > last)
        EditCommand::setFrameRange(*scene, last, cursor);
    else
        EditCommand::setFrameRange(*scene, cursor, last);
}

void EditMenu::setRangeEnd()
{
    Scene* scene = currentScene();
    if (scene == nullptr)
        return;
    // Keeps the old start when it is not after the cursor: start 20 and cursor 50 give 20 to 50. A
    // start of 80, or none, falls back to 0, so the range becomes 0 to 50 and stays in order.
    const std::int32_t cursor = scene->cursorFrame;
    const std::int32_t start = scene->frameRangeStart;
    EditCommand::setFrameRange(*scene, start >= 0 && start <= cursor ? start : 0, cursor);
}

void EditMenu::clearRange()
{
    if (Scene* scene = currentScene())
        EditCommand::clearFrameRange(*scene);
}

void EditMenu::moveRangeStart()
{
    Scene* scene = currentScene();
    // Without a full range the command goes to the scene's first frame; moveRangeEnd likewise
    // falls back to the last end frame, so both still move somewhere sensible.
    if (scene != nullptr)
        setFrame(hasRange(*scene) ? scene->frameRangeStart : 0);
}

void EditMenu::moveRangeEnd()
{
    Scene* scene = currentScene();
    if (scene != nullptr)
        setFrame(hasRange(*scene) ? scene->frameRangeEnd : scene->getLastEndFrame());
}

// ---------------------------------------------------------------- object selection

void EditMenu::selectCursorObject()
{
    EditService* edit = EditService::current();
    Scene* scene = currentScene();
    if (edit == nullptr || scene == nullptr)
        return;
    const std::int32_t cursor = scene->cursorFrame;
    const auto count = static_cast<std::int32_t>(scene->getLayers().size());
    // Also protects the remainder below from a division by zero.
    if (count <= 0)
        return;
    // If the focus object covers the cursor, the search begins on the layer after it, so repeating
    // the command cycles through the objects stacked at this frame. With 3 layers and the focus on
    // layer 1 the order is 2, 0, 1; its own layer comes last. Any other focus, or one with a
    // negative layer index, starts the search at layer 0.
    std::int32_t first = 0;
    const EditCommand::ObjectPointer focus = scene->getFocusObject();
    if (focus && focus->layerIndex >= 0 && focus->start <= cursor && cursor <= focus->end)
        first = focus->layerIndex + 1;
    for (std::int32_t i = 0; i < count; ++i) {
        // first can equal count when the focus is on the last layer; the remainder wraps it to 0.
        // The sum is made in 64 bits so that it cannot overflow.
        const std::int32_t layer = static_cast<std::int32_t>((static_cast<std::int64_t>(first) + i) % count);
        // With the cursor as both frame and limit, only an object that spans the cursor is
        // accepted, not one that starts later on the layer.
        if (EditCommand::ObjectPointer found = objectFrom(*scene, layer, cursor, cursor)) {
            edit->setFocusObject(found);
            return;
        }
    }
}

void EditMenu::selectNextObject()
{
    EditService* edit = EditService::current();
    Scene* scene = currentScene();
    if (edit == nullptr || scene == nullptr)
        return;
    // The search stays on the focus object's layer; without a focus object, or with one that has a
    // negative layer index, the command does nothing.
    const EditCommand::ObjectPointer focus = scene->getFocusObject();
    if (!focus || focus->layerIndex < 0)
        return;
    // The search starts one frame after the focus object's end: computed in
    // 64 bits, an object ending at the last 32-bit frame has nothing after it.
    const std::int64_t from = static_cast<std::int64_t>(focus->end) + 1;
    if (from > std::numeric_limits<std::int32_t>::max())
        return;
    const Edit::SceneLayer& slot = scene->getLayer(focus->layerIndex);
    const auto found = slot.lowerBound(static_cast<std::int32_t>(from));
    // At the end of the layer there is no next object, and focus and cursor stay where they are.
    if (found != slot.objects.end() && *found != focus)
        focusAndMove(*edit, *found);
}

void EditMenu::selectPreviousObject()
{
    EditService* edit = EditService::current();
    Scene* scene = currentScene();
    if (edit == nullptr || scene == nullptr)
        return;
    const EditCommand::ObjectPointer focus = scene->getFocusObject();
    // An object starting at frame 0 has nothing before it. Leaving here also keeps start - 1 below
    // from going negative.
    if (!focus || focus->layerIndex < 0 || focus->start <= 0)
        return;
    const Edit::SceneLayer& slot = scene->getLayer(focus->layerIndex);
    // The last object that starts at or before focus start - 1.
    const auto after = slot.upperBound(focus->start - 1);
    // Nothing starts early enough, and std::prev must not be applied to the first position. With
    // objects starting at 0, 50 and 120 and the focus on the last, the search for 119 stops at the
    // one from 120, and the step back gives the one from 50.
    if (after == slot.objects.begin())
        return;
    const EditCommand::ObjectPointer found = *std::prev(after);
    if (found != focus)
        focusAndMove(*edit, found);
}

// The first target decides for all of them: if its first effect is disabled, every target is
// enabled, otherwise every target is disabled. A mixed selection thus ends in one common state
// instead of each object flipping on its own. A first object without effects counts as enabled.
void EditMenu::toggleVisible()
{
    const std::vector<EditCommand::ObjectPointer> objects = targets();
    if (objects.empty())
        return;
    const auto& effects = objects.front()->effects;
    const bool enable = !effects.empty() && effects.front() && effects.front()->disable;
    EditCommand::setEnableObject(objects, enable);
}

// ---------------------------------------------------------------- clipboard and caches

void EditMenu::copyFrameToClipboard(bool alpha)
{
    Render::RenderService* render = Render::RenderService::current();
    if (render == nullptr || currentScene() == nullptr)
        return;
    // The format is captured by value below, so the callback does not depend on this function's
    // locals. The cursor frame is likewise read now, and moving the cursor afterwards does not
    // change which frame was requested.
    const std::uint32_t format = alpha ? kAlphaFormat : kOpaqueFormat;
    // A copy: only exit, the replacement of the project or its own cancel
    // abandons it.
    render->getVideoWorker().requestRenderingFrame(
        Render::RenderTaskType::Export, cursorFrame(),
        [format](std::int32_t, Media::RenderBuffer& frame, Anchor::AnchorList&) {
            Event::EventService::postClipboardImage(frame.createImageBufferAs(format, false));
        },
        Render::AbandonKind::Capture);
}

void EditMenu::discardCaches()
{
    EditService* edit = EditService::current();
    if (edit == nullptr)
        return;
    System::Log::info("Menu::EditMenu::discardCaches", "discard caches");
    // The section is opened before the first cache is cleared and closes when the function
    // returns, after the files are closed and the scripts reloaded. Keep it first, so that its end
    // comes after all of these steps.
    Edit::UpdateSection scope(*edit);
    scope.notifyFrame = true;
    // Cache service, input service and script reload are independent: if one is absent, the others
    // are still handled.
    if (Cache::CacheService* caches = Cache::CacheService::current()) {
        caches->getImageCache().clear();
        caches->getAudioCache().clear();
        caches->getModelCache().clear();
        caches->getWaveformCache().clear();
        caches->getVramCache().clear();
    }
    if (Plugin::InputService* input = Plugin::InputService::current())
        input->closeAllFiles();
    // The callback is optional; until setScriptReload has stored one, this step is skipped.
    if (scriptReload())
        scriptReload()();
}

// ---------------------------------------------------------------- enable conditions

bool EditMenu::hasSelection()
{
    return !targets().empty();
}

// One suitable object among the targets is enough. The start itself is excluded and the end
// included: an object from 10 to 20 can be split with the cursor at 11 to 20, but not at 10.
bool EditMenu::canSplit()
{
    const std::int32_t cursor = cursorFrame();
    for (const auto& object : targets())
        if (object->start < cursor && cursor <= object->end)
            return true;
    return false;
}

// As with splitting, a single target that accepts the cursor frame enables the command; the object
// itself judges whether the frame lies inside a section.
bool EditMenu::canCreateSection()
{
    const std::int32_t cursor = cursorFrame();
    for (const auto& object : targets())
        if (object->isInnerSectionFrame(cursor))
            return true;
    return false;
}

// Needs the cursor exactly on a section point of at least one target. The index is checked against
// 1 to n before the point is asked for; an object without section offsets has n = 0, so it can
// never qualify.
bool EditMenu::canDeleteSection()
{
    const std::int32_t cursor = cursorFrame();
    for (const auto& object : targets()) {
        const std::int32_t k = object->getSectionIndex(cursor);
        const auto n = static_cast<std::int32_t>(object->sectionOffsets.size());
        if (k >= 1 && k <= n && object->getSectionPoint(k) == cursor)
            return true;
    }
    return false;
}

// Here every target must belong to a group; a single ungrouped one disables the command. The empty
// list needs its own answer, because the loop would otherwise let it through as true.
bool EditMenu::canClearGroup()
{
    const std::vector<EditCommand::ObjectPointer> objects = targets();
    if (objects.empty())
        return false;
    for (const auto& object : objects)
        if (!object->group)
            return false;
    return true;
}

// ---------------------------------------------------------------- the menu

void EditMenu::create()
{
    // The menu must have been given at construction, as it is dereferenced without a test. Entries
    // appear in the order in which they are added below.
    Window::BaseMenu& top = *menu_;
    // Makes a move command for one of the custom settings. It keeps a pointer to the option's
    // member, not the text, so a changed setting applies at the next use without building the menu
    // again. The direction is 1 for forward and -1 for back.
    const auto custom = [](std::wstring EditService::Options::*text, std::int32_t direction) {
        return [text, direction] {
            if (EditService* edit = EditService::current())
                edit->moveFrameByText(edit->getOptions().*text, direction);
        };
    };
    // Turns a member function of the edit service without arguments into a command that looks up
    // the service when it runs.
    const auto withEdit = [](void (EditService::*call)()) {
        return [call] {
            if (EditService* edit = EditService::current())
                (edit->*call)();
        };
    };
    {
        Window::BaseMenu move(top, L"移動");
        // Widened before the addition, so that the step from the last 32-bit frame is clamped by
        // setFrame instead of overflowing; the step back below needs the same clamp at 0.
        addEntry(move, {.text = L"次のフレームに移動",
                        .command = [] { setFrame(static_cast<std::int64_t>(cursorFrame()) + 1); },
                        .key = 0x27});
        addEntry(move, {.text = L"前のフレームに移動",
                        .command = [] { setFrame(static_cast<std::int64_t>(cursorFrame()) - 1); },
                        .key = 0x25});
        addEntry(
            move,
            {.text = L"次のセクションに移動", .command = withEdit(&EditService::moveNextSectionFrame), .key = 0x28});
        addEntry(
            move,
            {.text = L"前のセクションに移動", .command = withEdit(&EditService::movePrevSectionFrame), .key = 0x26});
        addEntry(move, {.text = L"先頭のフレームに移動", .command = [] { setFrame(0); }, .key = 0x24});
        addEntry(move, {.text = L"最後のフレームに移動",
                        .command =
                            [] {
                                if (Scene* scene = currentScene())
                                    setFrame(scene->getLastEndFrame());
                            },
                        .key = 0x23});
        addEntry(move, {.text = L"選択開始フレームに移動", .command = &EditMenu::moveRangeStart});
        addEntry(move, {.text = L"選択終了フレームに移動", .command = &EditMenu::moveRangeEnd});
        move.insertSeparator();
        using Options = EditService::Options;
        // Settings A to D each get a forward and a backward entry over the same option text; only
        // the pair for A is given keys here.
        addEntry(move,
                 {.text = L"カスタムフレーム次移動A", .command = custom(&Options::customMoveFrameA, 1), .key = 0x22});
        addEntry(move,
                 {.text = L"カスタムフレーム前移動A", .command = custom(&Options::customMoveFrameA, -1), .key = 0x21});
        addEntry(move, {.text = L"カスタムフレーム次移動B", .command = custom(&Options::customMoveFrameB, 1)});
        addEntry(move, {.text = L"カスタムフレーム前移動B", .command = custom(&Options::customMoveFrameB, -1)});
        addEntry(move, {.text = L"カスタムフレーム次移動C", .command = custom(&Options::customMoveFrameC, 1)});
        addEntry(move, {.text = L"カスタムフレーム前移動C", .command = custom(&Options::customMoveFrameC, -1)});
        addEntry(move, {.text = L"カスタムフレーム次移動D", .command = custom(&Options::customMoveFrameD, 1)});
        addEntry(move, {.text = L"カスタムフレーム前移動D", .command = custom(&Options::customMoveFrameD, -1)});
        move.insertSeparator();
        addEntry(move, {.text = L"指定時間に移動", .command = withEdit(&EditService::showMoveFrameDialog)});
    }
    top.insertSeparator();
    // One condition shared by the entries that need at least one target object; each entry
    // receives its own copy.
    const std::function<bool()> selection = &EditMenu::hasSelection;
    addEntry(top, {.text = L"オブジェクトを切り取り",
                   .command = [] { EditCommand::cutObject(false); },
                   .enable = selection,
                   .key = 0x4058});
    addEntry(
        top,
        {.text = L"オブジェクトをコピー", .command = &EditCommand::copyObject, .enable = selection, .key = 0x4043});
    addEntry(top, {.text = L"オブジェクトを貼り付け",
                   .command = [] { EditCommand::pasteObject(); },
                   .enable =
                       [] {
                           // Pasting depends on the edit service's clipboard and not on the
                           // selection, so it is possible with nothing selected.
                           EditService* edit = EditService::current();
                           return edit != nullptr && !edit->getClipboard().empty();
                       },
                   .key = 0x4056});
    addEntry(top,
             {.text = L"オブジェクトを削除", .command = &EditCommand::deleteObject, .enable = selection, .key = 0x2E});
    addEntry(
        top,
        {.text = L"オブジェクトを複製", .command = &EditCommand::duplicateObject, .enable = selection, .key = 0x4044});
    addEntry(top, {.text = L"オブジェクトを分割",
                   .command = [] { EditCommand::splitObject(cursorFrame()); },
                   .enable = &EditMenu::canSplit,
                   .key = 0x53});
    top.insertSeparator();
    addEntry(
        top,
        {.text = L"オブジェクトを左側に詰める", .command = &EditCommand::removeObjectLeftGap, .enable = selection});
    addEntry(top, {.text = L"オブジェクトを切り取りして詰める",
                   .command = [] { EditCommand::cutObject(true); },
                   .enable = selection,
                   .key = 0x6058});
    // Needs both a complete frame range and at least one target; either alone leaves the entry
    // disabled.
    addEntry(top, {.text = L"オブジェクトを切り出し",
                   .command = &EditCommand::trimObject,
                   .enable =
                       [] {
                           Scene* scene = currentScene();
                           return scene != nullptr && hasRange(*scene) && hasSelection();
                       },
                   .key = 0x4054});
    addEntry(top,
             {.text = L"オブジェクトの長さを変更", .command = &EditCommand::changeObjectLength, .enable = selection});
    top.insertSeparator();
    // These two have no enable condition; copyFrameToClipboard returns by itself when there is no
    // scene or render service.
    addEntry(top, {.text = L"クリップボードにイメージをコピー", .command = [] { copyFrameToClipboard(false); }});
    addEntry(top,
             {.text = L"クリップボードにイメージをコピー(背景透過)", .command = [] { copyFrameToClipboard(true); }});
    top.insertSeparator();
    addEntry(top, {.text = L"オブジェクトの中間点を追加",
                   .command = [] { EditCommand::createSection(cursorFrame()); },
                   .enable = &EditMenu::canCreateSection,
                   .key = 0x50});
    addEntry(top, {.text = L"オブジェクトの中間点を削除",
                   .command = [] { EditCommand::deleteSection(cursorFrame()); },
                   .enable = &EditMenu::canDeleteSection});
    top.insertSeparator();
    // Counts the scene's selected objects directly instead of using the targets helper, and needs
    // at least two of them.
    addEntry(top, {.text = L"オブジェクトのグループ化",
                   .command = &EditCommand::setGroup,
                   .enable =
                       [] {
                           Scene* scene = currentScene();
                           return scene != nullptr && scene->selection.objects.size() >= 2;
                       },
                   .key = 0x4047});
    addEntry(top, {.text = L"オブジェクトのグループ解除",
                   .command = &EditCommand::clearGroup,
                   .enable = &EditMenu::canClearGroup,
                   .key = 0x6047});
    top.insertSeparator();
    addEntry(top, {.text = L"オブジェクトの表示・非表示", .command = &EditMenu::toggleVisible, .enable = selection});
    top.insertSeparator();
    {
        Window::BaseMenu range(top, L"フレーム範囲選択");
        addEntry(range,
                 {.text = L"現在のフレームを選択開始フレームにする", .command = &EditMenu::setRangeStart, .key = 0xDB});
        addEntry(range,
                 {.text = L"現在のフレームを選択終了フレームにする", .command = &EditMenu::setRangeEnd, .key = 0xDD});
        // Follows the same rule as the move commands: with only one end set there is no range, and
        // the entry is disabled.
        addEntry(range, {.text = L"フレーム範囲選択を解除", .command = &EditMenu::clearRange, .enable = [] {
                             Scene* scene = currentScene();
                             return scene != nullptr && hasRange(*scene);
                         }});
    }
    top.insertSeparator();
    addEntry(top,
             {.text = L"現在のフレームのオブジェクトを選択", .command = &EditMenu::selectCursorObject, .key = 0x09});
    addEntry(top, {.text = L"次のオブジェクトを選択", .command = &EditMenu::selectNextObject, .key = 0xBE});
    addEntry(top, {.text = L"前のオブジェクトを選択", .command = &EditMenu::selectPreviousObject, .key = 0xBC});
    top.insertSeparator();
    // The undo service is fetched separately by the command and by its condition, so each copes on
    // its own with the service being absent. Redo below works the same way.
    addEntry(top, {.text = L"元に戻す",
                   .command =
                       [] {
                           if (Undo::UndoService* undo = Undo::UndoService::current())
                               undo->undo();
                       },
                   .enable =
                       [] {
                           Undo::UndoService* undo = Undo::UndoService::current();
                           return undo != nullptr && undo->canUndo();
                       },
                   .key = 0x405A});
    addEntry(top, {.text = L"やり直し",
                   .command =
                       [] {
                           if (Undo::UndoService* undo = Undo::UndoService::current())
                               undo->redo();
                       },
                   .enable =
                       [] {
                           Undo::UndoService* undo = Undo::UndoService::current();
                           return undo != nullptr && undo->canRedo();
                       },
                   .key = 0x605A});
    top.insertSeparator();
    addEntry(top, {.text = L"キャッシュを破棄", .command = &EditMenu::discardCaches, .key = 0x74});
}

} // namespace Menu
