/*
 * Shows the frame under the cursor or the running playback, and lets the user act on the scene
 * from the picture. Edit events lead to requestFrame; the render worker answers by copying pixels
 * into frameCopy, parking anchors and levels and posting an event, whose hub listener paints on
 * the main thread. During playback the player's frames take that place through playbackFrame.
 * Frame copy, pending anchors and pending levels are each guarded by a mutex of their own, and the
 * worker's callbacks reach the pane through the Lifetime record. Menus, drops and dialogs pass
 * their changes to the edit service, the player or the display settings.
 */
#include "component/PreviewEditComponent.h"

#include "anchor/AnchorItem.h"
#include "anchor/AnchorList.h"
#include "dialog/GridCameraDialog.h"
#include "dialog/GridDialog.h"
#include "dialog/LevelMeterDialog.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/KeyState.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/BaseMenu.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace Component {

namespace {

// The pane built last, or null; not owned. Set at the end of the constructor and cleared by the
// destructor.
PreviewEditComponent* currentPreviewPane = nullptr;

// Requests carry a kind and the ready events bring it back, which is how onFrameReady and
// onLevelReady tell a still frame from playback.
constexpr auto kPreviewKind = static_cast<Render::RenderTaskType>(1);
constexpr auto kPlaybackKind = static_cast<Render::RenderTaskType>(2);

constexpr std::uint32_t kOpaqueFormat = 88; // B8G8R8X8
constexpr std::uint32_t kAlphaFormat = 87;  // B8G8R8A8

// A size of the style file's "Layout" section: required, an integer.
std::int32_t previewLayoutSize(const char* key)
{
    // Without a settings service the size is 0, so the pane can still be built.
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return 0;
    return settings->layout.findValue(key).toInt();
}

// The current render service's workers, looked up at each request: the
// pane may outlive nothing, but it never keeps a dangling worker.
class PreviewServiceWorkers : public PreviewEditComponent::Workers {
public:
    // Without a render service the callback is dropped unrun: no frame is copied, no event is
    // posted and the pane keeps its picture. The same holds for the other two requests.
    void requestFrame(Render::RenderTaskType kind, std::int32_t frame,
                      PreviewEditComponent::FrameCallback callback) override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->getVideoWorker().requestRenderingFrame(kind, frame, std::move(callback));
    }
    void requestAudio(Render::RenderTaskType kind, std::int32_t frame,
                      PreviewEditComponent::AudioCallback callback) override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->getAudioWorker().requestRenderingAudio(kind, frame, std::move(callback));
    }
    void requestCapture(std::int32_t frame, PreviewEditComponent::FrameCallback callback) override
    {
        if (Render::RenderService* render = Render::RenderService::current())
            render->getVideoWorker().requestRenderingFrame(Render::RenderTaskType::Export, frame, std::move(callback),
                                                           Render::AbandonKind::Capture);
    }
};

Anchor::AnchorItem makePreviewGridLine(float x0, float y0, float x1, float y1)
{
    Anchor::AnchorItem item(Anchor::AnchorType::GridLine, Anchor::AnchorFlag::SnapTarget, nullptr, nullptr, 0);
    item.points = {{x0, y0}, {x1, y1}};
    return item;
}

// 1 for a setting of 0, 0 for any other value.
std::int32_t negatedSetting(std::int32_t value)
{
    return value == 0 ? 1 : 0;
}

} // namespace

std::shared_ptr<PreviewEditComponent::Workers> PreviewEditComponent::makeRenderWorkers()
{
    return std::make_shared<PreviewServiceWorkers>();
}

// The render callbacks reach the pane through this record: the destructor
// clears the pointer under the mutex, so a callback still queued on a worker
// finds no pane instead of a freed one.
struct PreviewEditComponent::Lifetime {
    // A render callback holds this while it works in the pane, so the destructor waits for it
    // before the members go.
    std::mutex mutex;
    // Set before the first callback exists. The main thread, which alone changes it, reads it
    // without the mutex.
    PreviewEditComponent* pane = nullptr;
};

// The order matters: the lifetime record gets its pointer before the listeners that use it are
// registered, and procMove comes last because it lays out the finished children. The preview
// control receives the address of displayZoom, so a value stored there later counts from the next
// paint on.
PreviewEditComponent::PreviewEditComponent(std::shared_ptr<Workers> workers, FrameAccess access)
    : Window::WindowClientRenderTarget(L"プレビュー編集", "Window.preview",
                                       Window::defaultLayouts[Window::Layout::Preview]),
      playerControlHeight(previewLayoutSize("PlayerControlHeight")),
      levelMeterWidth(previewLayoutSize("LevelMeterWidth")),
      workers_(std::move(workers)),
      access_(std::move(access)),
      lifetime_(std::make_shared<Lifetime>()),
      preview(controlArea, 0, 0, -levelMeterWidth, -playerControlHeight, &displayZoom,
              Setting::ScrollBarSize.get() > 0 ? Setting::ScrollBarSize.get() : 20),
      levelMeter(controlArea, -levelMeterWidth, 0, 0, -playerControlHeight),
      playerBar(controlArea, 0, -playerControlHeight, 0, playerControlHeight)
{
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());
    if (!access_.copyFrame)
        access_.copyFrame = [](Media::LockedImageBuffer& copy, const Media::RenderBuffer& frame) {
            copy.copyFromRenderBuffer(frame);
        };
    if (!access_.readImage)
        access_.readImage = [](Media::RenderBuffer& frame, std::uint32_t format) {
            return frame.createImageBufferAs(format, true);
        };
    if (Render::RenderService* render = Render::RenderService::current())
        player = &render->getPlayer();
    levelMeter.player = player;
    playerBar.setPlayer(player);
    playerBar.setPreview(&preview);
    contextMenu = true;
    wheel = true;
    drop = true;
    lifetime_->pane = this;
    registerListeners();

    // The hook is kept outside the pane, so it goes through a weak reference instead of capturing
    // this.
    std::weak_ptr<Lifetime> weak = lifetime_;
    Edit::EditCommand::setLevelMeterHook([weak](bool enable) {
        if (const std::shared_ptr<Lifetime> life = weak.lock(); life && life->pane)
            life->pane->setVisibleLevelMeter(enable);
    });
    currentPreviewPane = this;
    procMove();
}

PreviewEditComponent::~PreviewEditComponent()
{
    {
        // Waits for a render callback that is inside the pane. From here on a callback finds null
        // and returns, so the members can go.
        std::lock_guard lock(lifetime_->mutex);
        lifetime_->pane = nullptr;
    }
    // A newer pane may have taken the place already; it must stay registered.
    if (currentPreviewPane == this)
        currentPreviewPane = nullptr;
    Edit::EditCommand::setLevelMeterHook({});
    binding_.reset();
}

PreviewEditComponent* PreviewEditComponent::current()
{
    return currentPreviewPane;
}

Render::MoviePlayer* PreviewEditComponent::getPlayer() const
{
    return player;
}

bool PreviewEditComponent::isPlaying() const
{
    const Edit::EditService* edit = getEditService();
    return edit != nullptr && edit->getCurrentScene() && edit->getCurrentScene()->playing.load() != 0;
}

std::int32_t PreviewEditComponent::cursorFrame() const
{
    const Edit::EditService* edit = getEditService();
    return edit != nullptr && edit->getCurrentScene() ? edit->getCurrentScene()->cursorFrame : 0;
}

std::int32_t PreviewEditComponent::visibleLevelMeter() const
{
    // Without a player the meter is shown and, by the 0 of levelMeterOnlyPlayback, still frames
    // drive it as well.
    return player != nullptr ? player->visibleLevelMeter : 1;
}

std::int32_t PreviewEditComponent::levelMeterOnlyPlayback() const
{
    return player != nullptr ? player->levelMeterOnlyPlayback : 0;
}

// Points into the video worker when there is a render service, else at a store of the pane's own.
// The result is not null, so callers read through it directly; they fetch it anew instead of
// keeping it, since it belongs to whichever service is current.
std::int32_t* PreviewEditComponent::displayAid(DisplayAid aid)
{
    Render::RenderService* render = Render::RenderService::current();
    if (render == nullptr)
        return &displayAidsWithoutRenderer[static_cast<std::size_t>(aid)];
    Render::RenderVideoWorker& video = render->getVideoWorker();
    switch (aid) {
    case DisplayAid::GridXY:
        return &video.gridXY;
    case DisplayAid::CameraGrid:
        return &video.cameraGrid;
    case DisplayAid::CameraFreeView:
        return &video.cameraFreeView;
    case DisplayAid::VisibleClippingObject:
        return &video.visibleClippingObject;
    }
    return &displayAidsWithoutRenderer[0];
}

// Events that can change the frame's pixels or anchors ask for a new frame at the cursor; a
// changed selection just repaints the present picture. The two ready events bring the worker's
// results to the main thread. Without a hub nothing is registered.
void PreviewEditComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    std::weak_ptr<Lifetime> weak = lifetime_;
    // Hub lists run on the main thread, the only writer of the pointer.
    auto pane = [weak]() -> PreviewEditComponent* {
        const std::shared_ptr<Lifetime> life = weak.lock();
        return life ? life->pane : nullptr;
    };
    hub->add<Event::EventService::CursorFrame>([pane](std::int32_t frame) {
        if (PreviewEditComponent* self = pane())
            self->requestFrame(frame);
    });
    hub->add<Event::EventService::FocusObject>([pane](const std::shared_ptr<Edit::Object>&) {
        if (PreviewEditComponent* self = pane())
            self->requestFrame(self->cursorFrame());
    });
    hub->add<Event::EventService::SelectSection>([pane](std::int32_t) {
        if (PreviewEditComponent* self = pane())
            self->requestFrame(self->cursorFrame());
    });
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        if (PreviewEditComponent* self = pane())
            self->requestFrame(self->cursorFrame());
    });
    hub->add<Event::EventService::ObjectsChanged>([pane](const std::shared_ptr<Edit::Object>&) {
        if (PreviewEditComponent* self = pane())
            self->requestFrame(self->cursorFrame());
    });
    hub->add<Event::EventService::SelectionChanged>([pane]() {
        if (PreviewEditComponent* self = pane())
            self->paintChild(self->preview);
    });
    hub->add<Event::EventService::VideoFrameReady>([pane](Render::RenderTaskType kind, std::int32_t frame) {
        if (PreviewEditComponent* self = pane())
            self->onFrameReady(kind, frame);
    });
    hub->add<Event::EventService::AudioBlockReady>([pane](Render::RenderTaskType kind, std::int32_t frame) {
        if (PreviewEditComponent* self = pane())
            self->onLevelReady(kind, frame);
    });
    hub->add<Event::EventService::PlaybackChanged>([pane](bool playing) {
        if (PreviewEditComponent* self = pane(); self != nullptr && !playing)
            self->levelMeter.reset();
    });
}

// ---------------------------------------------------------------- the road

PreviewEditComponent::GridSettings PreviewEditComponent::captureGrid()
{
    GridSettings grid;
    grid.enabled = *displayAid(DisplayAid::GridXY) != 0;
    const Edit::EditService* edit = getEditService();
    if (!grid.enabled || edit == nullptr || !edit->getCurrentScene())
        return grid;
    const Edit::Scene& scene = *edit->getCurrentScene();
    grid.width = scene.gridWidth;
    grid.height = scene.gridHeight;
    grid.x = scene.gridX;
    grid.y = scene.gridY;
    return grid;
}

// The way in for still frames. While playing, the player delivers the pictures, and a hidden pane
// has nothing to show. The picture arrives later: the callback runs on the worker, and the event
// it posts brings the result back to the main thread.
void PreviewEditComponent::requestFrame(std::int32_t frame)
{
    if (isPlaying() || isHidden() || !workers_)
        return;
    // The grid is taken now, with the request: the callback runs after the
    // worker released the edit lock, while a dialog may change the scene.
    std::weak_ptr<Lifetime> weak = lifetime_;
    // The callback owns its grid values and a weak reference to the record. It locks the record
    // for the whole call, so the pane cannot be destroyed halfway through.
    workers_->requestFrame(
        kPreviewKind, frame,
        [weak, grid = captureGrid()](std::int32_t rendered, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors) {
            const std::shared_ptr<Lifetime> life = weak.lock();
            if (!life)
                return;
            std::lock_guard lock(life->mutex);
            if (life->pane)
                life->pane->onFrameRendered(rendered, buffer, anchors, grid);
        });
    if (levelMeterOnlyPlayback() != 0)
        return;
    workers_->requestAudio(kPreviewKind, frame, [weak](std::int32_t rendered, Media::AudioBuffer& audio) {
        const std::shared_ptr<Lifetime> life = weak.lock();
        if (!life)
            return;
        std::lock_guard lock(life->mutex);
        if (life->pane)
            life->pane->onAudioRendered(rendered, audio);
    });
}

// Runs on the render worker with the lifetime mutex held. Pixels go first, then anchors, the event
// last: when the main thread handles it, both are in place. A failed copy returns before the other
// two steps, so the old picture keeps the anchors that belong to it.
void PreviewEditComponent::onFrameRendered(std::int32_t frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors,
                                           const GridSettings& grid)
{
    if (grid.enabled)
        addGridAnchors(anchors, static_cast<float>(buffer.width), static_cast<float>(buffer.height), grid);
    // Under the copy's own mutex (taken inside). A frame the copy has no
    // memory for is not shown: the pane keeps the picture it has.
    try {
        access_.copyFrame(frameCopy, buffer);
    } catch (const std::exception& exception) {
        // Logged where it was built; this line names the frame.
        System::Log::error("Component::PreviewEditComponent::onFrameRendered", "preview frame [%d] not shown\n%s",
                           frame, exception.what());
        return;
    }
    {
        std::lock_guard lock(pendingAnchors.mutex);
        // A frame the main thread never took loses its anchors here: only
        // the newest frame's reach the screen.
        pendingAnchors.list.clear();
        std::swap(pendingAnchors.list.items, anchors.items);
        pendingAnchors.fresh = true;
    }
    Event::EventService::postEventCommand(Event::EventCommandType::VideoFrame, frame);
}

// Adds evenly spaced lines outwards from the centre, then the single lines given in pixels from an
// edge. Dividing by half the side turns pixels into frame units of -1 .. 1: with width 1920 and a
// spacing of 100, k = 9 gives 0.9375 while k = 10 gives 1.04 and ends the loop, so there are 1 + 2
// x 9 = 19 vertical lines.
void PreviewEditComponent::addGridAnchors(Anchor::AnchorList& anchors, float width, float height,
                                          const GridSettings& grid)
{
    const float hw = width * 0.5f;
    const float hh = height * 0.5f;
    if (hw <= 0.0f || hh <= 0.0f)
        return;
    std::vector<Anchor::AnchorItem>& items = anchors.items;
    // Spacings under 8 pixels draw no lines. The test also keeps the loop finite: with 0, x would
    // stay 0 and never pass 1.
    if (grid.width >= 8) {
        for (std::int32_t k = 0;; ++k) {
            const float x = static_cast<float>(k) * static_cast<float>(grid.width) / hw;
            if (x > 1.0f)
                break;
            items.push_back(makePreviewGridLine(x, -1.0f, x, 1.0f));
            // k = 0 is the centre line, which has no mirror image.
            if (k >= 1)
                items.push_back(makePreviewGridLine(-x, -1.0f, -x, 1.0f));
        }
    }
    if (grid.height >= 8) {
        for (std::int32_t k = 0;; ++k) {
            const float y = static_cast<float>(k) * static_cast<float>(grid.height) / hh;
            if (y > 1.0f)
                break;
            items.push_back(makePreviewGridLine(-1.0f, y, 1.0f, y));
            if (k >= 1)
                items.push_back(makePreviewGridLine(-1.0f, -y, 1.0f, -y));
        }
    }
    // With width 1920, 100 gives 100 / 960 - 1 = -0.896 and -100 gives 0.896. A position outside
    // the frame is left out: 2000 gives 1.083.
    for (const std::int32_t v : grid.x) {
        // From the left edge for v >= 0, from the right edge otherwise.
        const float x = v >= 0 ? static_cast<float>(v) / hw - 1.0f : static_cast<float>(v) / hw + 1.0f;
        if (x >= -1.0f && x <= 1.0f)
            items.push_back(makePreviewGridLine(x, -1.0f, x, 1.0f));
    }
    // The same with y turned over: with height 1080, 100 gives 1 - 100 / 540 = 0.815 and -100
    // gives -0.815.
    for (const std::int32_t v : grid.y) {
        // From the top edge for v >= 0 (y upwards), from the bottom otherwise.
        const float y = v >= 0 ? 1.0f - static_cast<float>(v) / hh : -1.0f - static_cast<float>(v) / hh;
        if (y >= -1.0f && y <= 1.0f)
            items.push_back(makePreviewGridLine(-1.0f, y, 1.0f, y));
    }
}

void PreviewEditComponent::setLevelDecibels(Render::MoviePlayer::ChannelLevel& channel, float peak, float rms)
{
    channel.peak = Render::MoviePlayer::toDecibels(peak);
    channel.rms = Render::MoviePlayer::toDecibels(rms);
    // A still frame has no earlier blocks to hold a peak from, so the held peak is the present
    // one; fourth likewise repeats the rms.
    channel.heldPeak = channel.peak;
    channel.fourth = channel.rms;
}

// Runs in the audio request's callback. The block is measured before the lock is taken, so the
// main thread waits just for the store; the event follows once the levels are in place.
void PreviewEditComponent::onAudioRendered(std::int32_t frame, Media::AudioBuffer& audio)
{
    float peak[2];
    float rms[2];
    Render::MoviePlayer::measureBlock(audio, peak, rms);
    {
        std::lock_guard lock(levelMutex);
        // The record's frame field stays as it is.
        setLevelDecibels(pendingLevels.left, peak[0], rms[0]);
        setLevelDecibels(pendingLevels.right, peak[1], rms[1]);
    }
    Event::EventService::postEventCommand(Event::EventCommandType::AudioBlock, frame);
}

// The frame number is not needed: frameCopy and pendingAnchors hold the newest frame. When two
// frames finish before the first event is handled, the second event finds no fresh anchors and
// makes the same picture again. A playback event that arrives after the stop is ignored.
void PreviewEditComponent::onFrameReady(Render::RenderTaskType kind, std::int32_t)
{
    if (isHidden())
        return;
    if (kind == kPreviewKind) {
        preview.updatePicture(frameCopy, pendingAnchors);
        paintChild(preview);
    } else if (kind == kPlaybackKind && isPlaying()) {
        playbackFrame();
    }
}

// Runs inside the player's callback with the frame list held, so nothing here may stop the player
// or open an edit scope. The caller has checked isPlaying, so the edit service and its scene are
// there.
void PreviewEditComponent::playbackFrame()
{
    Render::MoviePlayer* p = getPlayer();
    if (p == nullptr)
        return;
    // The player holds its frame list while it fires: its front record is
    // the frame being shown.
    const auto& frames = p->getFrameList();
    // A front record without an image leaves the last picture up.
    if (!frames.empty() && frames.front().image)
        preview.setPicture(PreviewControl::makePicture(*frames.front().image));
    // The anchors belong to the last still frame, not to the moving picture.
    preview.clearAnchors();
    paintChild(preview);
    playerBar.update();
    paintChild(playerBar);

    const std::int32_t playFrame = getEditService()->getCurrentScene()->playStartFrame;
    std::lock_guard lock(p->getLevelMutex());
    std::deque<LevelRecord>& queue = p->getLevelList();
    bool taken = false;
    LevelRecord last;
    // Takes the records that are due and keeps the newest: at frame 30 with records for 28, 29 and
    // 31, the first two leave the queue, 29 is shown and 31 waits.
    while (!queue.empty() && queue.front().frame <= playFrame) {
        last = queue.front();
        queue.pop_front();
        taken = true;
    }
    // With nothing due the current level stays; last would be an empty record.
    if (taken)
        p->getCurrentLevel() = last;
    // The meter paints itself.
    if (levelMeter.visible)
        levelMeter.setRecord(p->getCurrentLevel());
}

void PreviewEditComponent::onLevelReady(Render::RenderTaskType kind, std::int32_t)
{
    // The option is tested again because it can be switched on between the request and this event.
    if (isHidden() || kind != kPreviewKind || levelMeterOnlyPlayback() != 0)
        return;
    std::lock_guard lock(levelMutex);
    if (levelMeter.visible)
        levelMeter.setRecord(pendingLevels);
}

// ---------------------------------------------------------------- window slots

void PreviewEditComponent::paintChild(Window::WindowControl& control)
{
    if (target == nullptr || isHidden())
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    control.procPaint();
}

void PreviewEditComponent::procPaint()
{
    if (target == nullptr || isHidden())
        return;
    const Media::RenderTarget::DrawScope scope =
        beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    preview.procPaint();
    if (levelMeter.visible)
        levelMeter.procPaint();
    playerBar.procPaint();
}

// The player is handed on again so that both children use the one the pane holds. With the meter
// hidden the preview takes over its width, and the meter is both parked at -1 and marked
// invisible, which the paint and level code test. updateLayout comes last, once the new rectangles
// are set.
void PreviewEditComponent::procMove()
{
    levelMeter.player = player;
    playerBar.setPlayer(player);
    const std::int32_t p = playerControlHeight;
    const std::int32_t l = levelMeterWidth;
    const bool meter = visibleLevelMeter() != 0;
    preview.relativeRect = meter ? Rect{0, 0, -l, -p} : Rect{0, 0, 0, -p};
    levelMeter.relativeRect = meter ? Rect{-l, 0, 0, -p} : Rect{-1, -1, -1, -1};
    levelMeter.visible = meter;
    playerBar.relativeRect = Rect{0, -p, 0, p};
    controlArea.updateLayout();
}

// The target of the level meter hook. The setting is stored first because procMove reads it back
// through visibleLevelMeter; without a player nothing is stored and the meter stays shown.
void PreviewEditComponent::setVisibleLevelMeter(bool enable)
{
    if (player != nullptr)
        player->visibleLevelMeter = enable ? 1 : 0;
    procMove();
    procPaint();
}

// One frame per call, whatever the size of delta: a positive one goes back, from 100 to 99, any
// other goes forward to 101.
void PreviewEditComponent::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    edit->setFrame(cursorFrame() + (delta > 0 ? -1 : 1));
}

// Selects the object under the pointer first and builds the menu afterwards, because its entries
// depend on the selection.
void PreviewEditComponent::procContextMenu(std::int32_t x, std::int32_t y)
{
    Edit::EditService* edit = getEditService();
    if (edit != nullptr) {
        // The point in the video control's pixels.
        const std::int32_t vx = x + rect.x - preview.video.unclippedRect.x;
        const std::int32_t vy = y + rect.y - preview.video.unclippedRect.y;
        std::shared_ptr<Edit::Object> object;
        if (const Anchor::AnchorItem* item = preview.video.findAnchor(vx, vy)) {
            if (item->id == Anchor::AnchorId::WholeObject) {
                object = item->object;
            } else if (item->id < Anchor::AnchorId::WholeObject) {
                // A section handle stands for its object through the
                // whole-object handle of the same object and effect.
                for (const Anchor::AnchorItem* other : preview.video.hitItems)
                    if (other->id == Anchor::AnchorId::WholeObject && other->object == item->object &&
                        other->effect == item->effect) {
                        object = other->object;
                        break;
                    }
            }
        }
        // Ctrl held leaves the selection as it is, and so does a handle for which no object was
        // found.
        if (object && !ctrlKey)
            edit->selectObject(this, object, edit->getOptions().clickAnchorObjectSelectGroup != 0);
    }
    Window::PopupMenu menu;
    buildContextMenu(menu);
    createMenu(menu);
    menu.show({});
}

// Items act on the state seen when the menu was built: frame, grid flags and meter state are
// captured by value, and a click sets the opposite of what was shown. Some callbacks also capture
// this and edit, so the menu must not outlive the pane.
void PreviewEditComponent::buildContextMenu(Window::BaseMenu& menu)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const Edit::Scene& scene = *edit->getCurrentScene();
    const std::int32_t frame = scene.cursorFrame;
    if (scene.selection.objects.empty()) {
        menu.insertItem(L"貼り付け", [] { Edit::EditCommand::pasteObject(); })
            .setEnabled(!edit->getClipboard().empty());
    } else {
        Edit::EditCommand::insertObjectEditMenu(*edit, menu);
        menu.insertSeparator();
        const auto& focus = scene.getFocusObject();
        const bool canAdd = scene.selection.checkSelectObject(
            focus, [frame](const Edit::Object& o) { return o.canCreateSection(frame); });
        // True for an object with a section point exactly on the cursor frame. With two entries in
        // sectionOffsets k may be 1 or 2; index 0 is ruled out, and a frame between two points
        // fails the last comparison.
        const bool canDelete = scene.selection.checkSelectObject(focus, [frame](const Edit::Object& o) {
            const std::int32_t k = o.getSectionIndex(frame);
            const auto n = static_cast<std::int32_t>(o.sectionOffsets.size());
            return k >= 1 && k <= n && o.getSectionPoint(k) == frame;
        });
        menu.insertItem(L"中間点を追加", [frame] { Edit::EditCommand::createSection(frame); }).setEnabled(canAdd);
        menu.insertItem(L"中間点を削除", [frame] { Edit::EditCommand::deleteSection(frame); }).setEnabled(canDelete);
        menu.insertSeparator();
        Edit::EditCommand::insertObjectGroupMenu(*edit, menu);
    }
    menu.insertSeparator();
    menu.insertItem(L"クリップボードにイメージをコピー", [this] { copyImage(false); });
    menu.insertItem(L"クリップボードにイメージをコピー(背景透過)", [this] { copyImage(true); });
    menu.insertSeparator();
    const std::int32_t gridXY = *displayAid(DisplayAid::GridXY);
    const std::int32_t cameraGrid = *displayAid(DisplayAid::CameraGrid);
    const std::int32_t freeView = *displayAid(DisplayAid::CameraFreeView);
    const std::int32_t clipping = *displayAid(DisplayAid::VisibleClippingObject);
    menu.insertItem(L"グリッド(XY軸)の表示", [gridXY] { Edit::EditCommand::setGridXY(gridXY == 0); })
        .setChecked(gridXY > 0);
    menu.insertItem(L"グリッド(カメラ制御)の表示", [cameraGrid] { Edit::EditCommand::setCameraGrid(cameraGrid == 0); })
        .setChecked(cameraGrid > 0);
    menu.insertItem(L"編集視点(カメラ制御)表示", [freeView] { Edit::EditCommand::setCameraFreeView(freeView == 0); })
        .setChecked(freeView > 0);
    menu.insertItem(L"クリッピングオブジェクトの視覚化",
                    [clipping] { Edit::EditCommand::setVisibleClippingObjectView(clipping == 0); })
        .setChecked(clipping > 0);
    const std::int32_t meter = visibleLevelMeter();
    menu.insertItem(L"音量レベルメーターの表示", [meter] { Edit::EditCommand::setVisibleLevelMeter(meter == 0); })
        .setChecked(meter > 0);
    menu.insertSeparator();
    {
        Window::BaseMenu zoom(menu, L"拡大表示");
        preview.insertZoomMenu(zoom);
    }
    menu.insertSeparator();
    Window::BaseMenu options(menu, L"オプション");
    options.insertItem(L"グリッド(XY軸)の設定", [this] { showGridDialog(); });
    options.insertItem(L"グリッド(カメラ制御)の設定", [this] { showGridCameraDialog(); });
    options.insertItem(L"音量レベルメーターの設定", [this] { showLevelMeterDialog(); });
    options.insertSeparator();
    options
        .insertItem(L"再生中のみ音量レベルメーターを反映",
                    [this] {
                        if (player == nullptr)
                            return;
                        // Switched on, the meter is cleared, as still frames stop feeding it;
                        // switched off, a new frame request brings the level at the cursor back.
                        if (player->levelMeterOnlyPlayback == 0) {
                            player->levelMeterOnlyPlayback = 1;
                            levelMeter.reset();
                        } else {
                            player->levelMeterOnlyPlayback = 0;
                            requestFrame(cursorFrame());
                        }
                    })
        .setChecked(levelMeterOnlyPlayback() > 0);
    // The member pointer lets one loop build an item for each option; render marks the options
    // that a frame being rendered reads, which need the lock and a new frame.
    struct EditOption {
        const wchar_t* text;
        std::int32_t Edit::EditService::Options::*value;
        bool render;
    };
    static const EditOption editOptions[] = {
        {L"シングルクリックでオブジェクトをフォーカス(プレビュー)",
         &Edit::EditService::Options::singleClickFocusAnchorObject, false},
        {L"クリック時にオブジェクトのグループを選択(プレビュー)",
         &Edit::EditService::Options::clickAnchorObjectSelectGroup, false},
        {L"オブジェクトのスナップ(プレビュー)", &Edit::EditService::Options::anchorObjectMoveSnap, false},
        {L"マウスホバー時に対象以外のアンカーを非表示", &Edit::EditService::Options::mouseHoverHideOtherAnchor, false},
        {L"オブジェクトの移動軌跡に点を表示", &Edit::EditService::Options::displayObjectMovePoint, true},
        {L"区間のアンカー表示をオブジェクトの中心位置にする", &Edit::EditService::Options::displayObjectCenterAnchor,
         true},
    };
    for (const EditOption& option : editOptions) {
        options
            .insertItem(option.text,
                        [this, edit, option] {
                            std::int32_t& value = edit->getOptions().*option.value;
                            // Options the renderer does not read are flipped at once, without lock
                            // or new frame.
                            if (!option.render) {
                                value = negatedSetting(value);
                                return;
                            }
                            // A frame being rendered reads it: it changes
                            // under the edit lock, between frames.
                            {
                                // adopt_lock takes over a mutex that lockForEdit has already
                                // locked and releases it at the end of the block. That comes
                                // before requestFrame, so the worker can take the lock for the new
                                // frame.
                                std::unique_lock lock(edit->lockForEdit(), std::adopt_lock);
                                value = negatedSetting(value);
                            }
                            requestFrame(cursorFrame());
                        })
            .setChecked(edit->getOptions().*option.value > 0);
    }
}

// The tip follows the same order of tests as procDrop and looks at the first file, which decides
// for the whole drag. One vol2 file is a language file; beside others it falls through to the
// tests below.
bool PreviewEditComponent::procDragOver(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    const std::vector<std::wstring>& paths = record.paths;
    if (paths.empty())
        return false;
    const std::wstring first = System::FileName::getFileExtension(paths.front());
    const wchar_t* text = nullptr;
    if (paths.size() == 1 && first == L"vol2")
        text = L"言語ファイルを設定";
    else if (first == L"vop2")
        text = L"プロジェクトを開く";
    else if (first == L"object")
        text = L"レイヤーに追加";
    else if (const Effect::EffectService* effects = Effect::EffectService::current();
             effects != nullptr && effects->isInputFile(paths.front()))
        text = L"レイヤーに追加";
    if (text == nullptr)
        return false;
    Window::ToolTips::showAtCursor(text, 0);
    return true;
}

bool PreviewEditComponent::procDrop(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    const std::vector<std::wstring> paths = record.paths;
    Edit::EditService* edit = getEditService();
    if (paths.empty() || edit == nullptr)
        return false;
    const std::wstring first = System::FileName::getFileExtension(paths.front());
    // A language file counts only alone; with other files it takes the
    // object path like them.
    if (paths.size() == 1 && first == L"vol2") {
        if (Translate::TranslateService* translate = Translate::TranslateService::current())
            translate->registerLanguageFile(paths.front());
        return true;
    }
    if (first == L"vop2")
        return edit->loadProject(paths.front(), true, true);

    const Edit::Scene& scene = *edit->getCurrentScene();
    const std::int32_t frame = scene.cursorFrame;
    // The first layer from the top of the view on which nothing spans the
    // frame; past the last used layer every layer is free.
    std::int32_t layer = std::max(scene.displayLayer, 0);
    // With the view starting at layer 3, layers 3 and 4 taken at this frame and 6 the last used
    // one, the files go to layer 5; were 3 to 6 all taken, to 7, where the first test ends the
    // search.
    while (layer <= scene.getLastUsedLayer() && scene.getObjectAt(layer, frame))
        ++layer;
    return Edit::EditCommand::createObjectsFromFiles(paths, layer, frame);
}

// Renders the cursor frame again instead of reusing the picture on screen, which has lost its
// alpha. The callback captures the read function and the format but not the pane, so it needs no
// lifetime check and works even after the pane has closed.
void PreviewEditComponent::copyImage(bool withAlpha)
{
    if (!workers_)
        return;
    const std::uint32_t format = withAlpha ? kAlphaFormat : kOpaqueFormat;
    // Kind 3 is never dropped. The image is posted, not sent: the main
    // thread may be waiting for this worker's queue (a stop of the player).
    workers_->requestCapture(cursorFrame(), [read = access_.readImage, format](
                                                std::int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
        Event::EventService::postClipboardImage(read(buffer, format));
    });
}

void PreviewEditComponent::showGridCameraDialog()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    // The dialog works on copies, so cancelling changes nothing.
    Dialog::GridCameraDialog dialog;
    dialog.step = edit->getCurrentScene()->gridStep;
    dialog.range = edit->getCurrentScene()->gridRange;
    if (!dialog.show())
        return;
    // Opened after the dialog is confirmed, so the edit section does not span the time the user
    // spends in it.
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.scene->gridStep = dialog.step;
    scope.scene->gridRange = dialog.range;
    if (Setting::SettingService* settings = Setting::SettingService::current()) {
        settings->gridStep = dialog.step;
        settings->gridRange = dialog.range;
    }
}

void PreviewEditComponent::showLevelMeterDialog()
{
    Render::MoviePlayer* p = getPlayer();
    if (p == nullptr)
        return;
    Dialog::LevelMeterDialog dialog;
    dialog.thresholdRed = p->levelMeterThresholdRed;
    dialog.thresholdYellow = p->levelMeterThresholdYellow;
    if (!dialog.show())
        return;
    p->levelMeterThresholdRed = dialog.thresholdRed;
    p->levelMeterThresholdYellow = dialog.thresholdYellow;
    procMove();
    procPaint();
}

void PreviewEditComponent::showGridDialog()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Dialog::GridDialog dialog;
    {
        // The block keeps this reference from being used after the dialog, during which the scene
        // may change.
        const Edit::Scene& scene = *edit->getCurrentScene();
        dialog.width = scene.gridWidth;
        dialog.height = scene.gridHeight;
        dialog.xAxes = System::toWideString(Edit::makeIntListText(scene.gridX));
        dialog.yAxes = System::toWideString(Edit::makeIntListText(scene.gridY));
    }
    if (!dialog.show())
        return;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    Edit::Scene& scene = *scope.scene;
    // The typed texts become lists of numbers; the settings below get text made from these lists,
    // so both hold the same values.
    scene.gridX = Edit::parseIntList(dialog.xAxes);
    scene.gridY = Edit::parseIntList(dialog.yAxes);
    scene.gridWidth = dialog.width;
    scene.gridHeight = dialog.height;
    if (Setting::SettingService* settings = Setting::SettingService::current()) {
        settings->gridX = System::toWideString(Edit::makeIntListText(scene.gridX));
        settings->gridY = System::toWideString(Edit::makeIntListText(scene.gridY));
        settings->gridWidth = scene.gridWidth;
        settings->gridHeight = scene.gridHeight;
    }
}

} // namespace Component
