#include "edit/UpdateSection.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectHost.h"
#include "event/EventService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <exception>

namespace Edit {

namespace {

// The scope open on this thread, if any. Scopes are opened on the main
// thread only; a second opening there can only come from a nested event loop
// (a modal box) inside an open scope.
thread_local const UpdateSection* openScope = nullptr;

// Runs one closing step; a failure is logged and the later steps still run.
template <class Step>
void runStep(const char* what, Step&& step) noexcept
{
    try {
        step();
    } catch (const std::exception& exception) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s failed.\n%s", what, exception.what());
    } catch (...) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s failed.", what);
    }
}

} // namespace

UpdateSection::UpdateSection(EditService& edit)
{
    if (openScope != nullptr)
        throw System::makeException("Edit::UpdateSection::UpdateSection", "edit scope already open.", nullptr);

    // Playback is stopped before the lock is taken: stopping waits for the
    // queued playback tasks, which take the lock shared.
    if (Effect::EffectHost* host = Effect::EffectHost::current())
        host->stopPlayer(false);
    scene = edit.getCurrentScene();
    event = edit.getEventService();
    lock = &edit.lockForEdit();
    openScope = this;
}

UpdateSection::~UpdateSection()
{
    close();
}

bool UpdateSection::isOpen()
{
    return openScope != nullptr;
}

void UpdateSection::beginUndo()
{
    if (undoGroup)
        return;
    undoGroup = true;
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->beginUndo();
}

void UpdateSection::setFlag(std::size_t index)
{
    bool* flags[kFlagCount] = {&updateLayer,       &updateEffect,       &updateSection,     &updateEffectState,
                               &updateTimeSetting, &updateColorSetting, &updateTextSetting, &notifyObject,
                               &notifyLayer,       &notifyScene,        &notifyFocus,       &notifyFrame};
    if (index < kFlagCount)
        *flags[index] = true;
}

bool UpdateSection::getFlag(std::size_t index) const
{
    const bool flags[kFlagCount] = {updateLayer,       updateEffect,       updateSection,     updateEffectState,
                                    updateTimeSetting, updateColorSetting, updateTextSetting, notifyObject,
                                    notifyLayer,       notifyScene,        notifyFocus,       notifyFrame};
    return index < kFlagCount && flags[index];
}

void UpdateSection::close() noexcept
{
    // 1. The layers that changed; a focus object that left the timeline is
    // dropped and the focus listeners hear of it.
    if (updateLayer && scene) {
        runStep("rebuild layers", [this] {
            scene->rebuildLayers();
            const auto& focus = scene->getFocusObject();
            if (focus && focus->layerIndex == -1) {
                scene->setFocusObject(nullptr);
                notifyFocus = true;
            }
        });
    }
    // 2. The undo group.
    if (undoGroup) {
        runStep("commit undo", [] {
            if (Undo::UndoService* undo = Undo::UndoService::current())
                undo->commitUndo();
        });
    }
    // 3. Every later step runs without the lock, so listeners can have
    // preview frames rendered at once.
    releaseLock();
    openScope = nullptr;
    refreshWindows();
    notifyListeners();
    releaseLock();
    object.reset();
    scene.reset();
}

void UpdateSection::releaseLock() noexcept
{
    if (lock == nullptr)
        return;
    lock->unlock();
    lock = nullptr;
}

void UpdateSection::refreshWindows() noexcept
{
    // The setting window drops its panels, marks its section state stale
    // or reloads its values, the time-curve window reloads or drops its
    // target, the colour editor reloads its colour and the text editor its
    // text, as the flags say.
    if (updateSection || updateEffect || updateEffectState || updateTimeSetting || updateColorSetting ||
        updateTextSetting) {
        runStep("setting window refresh", [this] {
            if (Effect::EffectHost* host = Effect::EffectHost::current())
                host->refreshSettingWindow(*this);
        });
    }
}

void UpdateSection::notifyListeners() noexcept
{
    if (event == nullptr)
        return;
    if (notifyObject)
        runStep("object listeners", [this] { event->fire<Event::EventService::ObjectsChanged>(object); });
    if (notifyLayer)
        runStep("layer listeners", [this] { event->fire<Event::EventService::LayersChanged>(); });
    if (notifyScene)
        runStep("scene listeners", [this] { event->fire<Event::EventService::CurrentScene>(sceneId); });
    if (notifyFocus) {
        runStep("focus listeners", [this] {
            const std::shared_ptr<Object> focus = scene ? scene->getFocusObject() : nullptr;
            event->fire<Event::EventService::FocusObject>(focus);
        });
    }
    if (notifyFrame) {
        runStep("frame listeners", [this] {
            const std::int32_t frame = scene ? scene->cursorFrame : 0;
            event->fire<Event::EventService::CursorFrame>(frame);
        });
    }
}

} // namespace Edit
