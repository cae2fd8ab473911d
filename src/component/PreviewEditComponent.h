#pragma once

// The preview pane "プレビュー編集" (section "Window.preview"): the current
// scene's frame at the cursor with the anchors of its visible objects, the
// XY grid and guide lines, the player bar and the level meter.
//
// The road of a frame: every cursor move or edit asks the render workers for
// the frame (kind 1, only the newest survives in their queue) and its sound.
// On "RenderVideoWorker" the frame callback appends the grid lines, copies
// the frame into the pane's 8-bit copy under the copy's mutex, swaps the
// anchors in under the anchor mutex and posts command 0; on the main thread
// hub list 6 then makes the picture and repaints. The audio callback measures
// the block under the level mutex and posts command 1 (hub list 7). The three
// mutexes are never held together, and no drawing object is touched off the
// main thread. During playback the player fires hub list 6 with kind 2 and
// the pane shows the player's front record without anchors.
//
// One pane exists; current() reaches it. Main thread only, but for the two
// render callbacks.

#include "component/LevelMeterControl.h"
#include "component/PlayerNavigateControl.h"
#include "component/PreviewControl.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "media/LockedImageBuffer.h"
#include "menu/DisplayMenu.h"
#include "render/MoviePlayer.h"
#include "render/RenderInstance.h"
#include "system/Config.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Anchor {
class AnchorList;
}
namespace Media {
class AudioBuffer;
class ImageBuffer;
class RenderBuffer;
} // namespace Media
namespace Render {
enum class RenderTaskType : std::int32_t;
}

namespace Component {

class PreviewEditComponent : public Window::WindowClientRenderTarget,
                             public Edit::EditInstance,
                             public Event::EventInstance,
                             public Render::RenderInstance,
                             public Menu::DisplayMenu::PreviewView {
public:
    using FrameCallback = Render::MoviePlayer::FrameCallback;
    using AudioCallback = Render::MoviePlayer::AudioCallback;
    using LevelRecord = LevelMeterControl::LevelRecord;

    // The render workers as the pane uses them. The real ones are the
    // current render service's; tests give fakes that call back on threads
    // of their own.
    class Workers {
    public:
        virtual ~Workers() = default;
        virtual void requestFrame(Render::RenderTaskType kind, std::int32_t frame, FrameCallback callback) = 0;
        virtual void requestAudio(Render::RenderTaskType kind, std::int32_t frame, AudioCallback callback) = 0;
        // A copy to the clipboard: a frame of kind 3 that only exit, the
        // replacement of the project or its own cancel abandons.
        virtual void requestCapture(std::int32_t frame, FrameCallback callback)
        {
            requestFrame(Render::RenderTaskType::Export, frame, std::move(callback));
        }
    };
    // The workers of Render::RenderService::current() at each request (none:
    // nothing is asked).
    static std::shared_ptr<Workers> makeRenderWorkers();

    // How a rendered frame reaches the CPU; each empty function is the GPU
    // read-back (LockedImageBuffer::copyFromRenderBuffer,
    // RenderBuffer::createImageBufferAs(format, true)).
    struct FrameAccess {
        std::function<void(Media::LockedImageBuffer& copy, const Media::RenderBuffer& frame)> copyFrame;
        std::function<std::shared_ptr<Media::ImageBuffer>(Media::RenderBuffer& frame, std::uint32_t format)> readImage;
    };

    // The grid values a request captures on the main thread, so the callback
    // never reads the scene after the worker released the edit lock.
    struct GridSettings {
        bool enabled = false; // "GridXY" non-zero
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::int32_t> x;
        std::vector<std::int32_t> y;
    };

    // Reads "PlayerControlHeight" and "LevelMeterWidth" of the style's
    // "Layout" section (the configuration error when missing), builds the
    // children and registers the hub listeners.
    explicit PreviewEditComponent(std::shared_ptr<Workers> workers = makeRenderWorkers(), FrameAccess access = {});
    ~PreviewEditComponent() override;
    PreviewEditComponent(const PreviewEditComponent&) = delete;
    PreviewEditComponent& operator=(const PreviewEditComponent&) = delete;

    static PreviewEditComponent* current();

    // ---- the road of a frame ----
    void requestFrame(std::int32_t frame);
    // "RenderVideoWorker": grid lines, frame copy, anchor swap, command 0.
    void onFrameRendered(std::int32_t frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors,
                         const GridSettings& grid);
    // "RenderAudioWorker": levels of the block, command 1.
    void onAudioRendered(std::int32_t frame, Media::AudioBuffer& audio);
    // Hub list 6: kind 1 takes the frame copy, kind 2 the player's record.
    void onFrameReady(Render::RenderTaskType kind, std::int32_t frame);
    // Hub list 7: kind 1 feeds the meter.
    void onLevelReady(Render::RenderTaskType kind, std::int32_t frame);

    // Appends the XY grid (spacing >= 8 px, centred) and the guide lines of
    // a width × height frame as GridLine items in clip space.
    static void addGridAnchors(Anchor::AnchorList& anchors, float width, float height, const GridSettings& grid);
    // Values 0 and 2 from the peak, 1 and 3 from the RMS, in dB.
    static void setLevelDecibels(Render::MoviePlayer::ChannelLevel& channel, float peak, float rms);
    // The grid of the current scene now, when "GridXY" is on.
    GridSettings captureGrid();

    // The video worker's display aids ("Render.video"); without a render
    // service the pane's own stand-ins (tests).
    enum class DisplayAid : std::int32_t { GridXY = 0, CameraGrid = 1, CameraFreeView = 2, VisibleClippingObject = 3 };
    std::int32_t* displayAid(DisplayAid aid);
    std::int32_t displayAidsWithoutRenderer[4] = {0, 1, 0, 1};
    // The player's "VisibleLevelMeter" and "LevelMeterOnlyPlayback" (1 and 0
    // without a player).
    std::int32_t visibleLevelMeter() const;
    std::int32_t levelMeterOnlyPlayback() const;
    // Stores "VisibleLevelMeter" in the player, lays out and repaints (the
    // edit command's hook).
    void setVisibleLevelMeter(bool enable);

    // The Display menu's view of the zoom: "DisplayZoom", the preview's fit
    // percent, and the preview's setZoom.
    std::int32_t getDisplayZoom() const override { return displayZoom; }
    std::int32_t getFitZoom() const override { return preview.getFitZoom(); }
    void setDisplayZoom(std::int32_t percent) override { preview.setZoom(percent); }

    // ---- window slots ----
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    // Files dragged over: a tool tip and true for a language file alone, a
    // project, an alias or a file an input effect takes.
    bool procDragOver(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    // A language file alone registers it, a project first opens it, other
    // files become objects at the cursor frame on consecutive layers from
    // the first free one; an unsupported file stops the drop (false).
    bool procDrop(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    void procPaint() override;
    void procMove() override;

    // The context menu's entries (without showing it): the menu of a right
    // click at (x, y) of the pane.
    void buildContextMenu(Window::BaseMenu& menu);
    // Renders the cursor frame (kind 3) and posts it to the clipboard:
    // format 88 opaque, 87 with alpha.
    void copyImage(bool withAlpha);
    // The camera grid dialog and its commit.
    void showGridCameraDialog();
    // The XY grid dialog and its commit.
    // The level meter thresholds dialog; OK stores both in the player and
    // lays the pane out and repaints it.
    void showLevelMeterDialog();
    void showGridDialog();

    // The player the pane shows during playback (the render service's).
    Render::MoviePlayer* player = nullptr;
    std::int32_t displayZoom = 0;
    std::int32_t playerControlHeight;
    std::int32_t levelMeterWidth;

    // The road's three separately locked records.
    Media::LockedImageBuffer frameCopy;
    PendingAnchors pendingAnchors;
    std::mutex levelMutex;
    LevelRecord pendingLevels;

private:
    bool isPlaying() const;
    std::int32_t cursorFrame() const;
    void registerListeners();

public:
    // One child repainted inside a drawing pass over the pane.
    void paintChild(Window::WindowControl& control);

private:
    struct Lifetime;
    void playbackFrame();
    Render::MoviePlayer* getPlayer() const;

    std::shared_ptr<Workers> workers_;
    FrameAccess access_;
    System::Config config_{"Window.preview"};
    System::Config::Int displayZoomParameter_{config_, "DisplayZoom", &displayZoom, 0};
    std::unique_ptr<System::Config::Binding> binding_;
    // Cleared by the destructor: the hub has no removal, and render
    // callbacks may still be queued.
    std::shared_ptr<Lifetime> lifetime_;

public:
    Window::ControlArea controlArea{&rect, &rect};
    PreviewControl preview;
    LevelMeterControl levelMeter;
    PlayerNavigateControl playerBar;
};

} // namespace Component
