#pragma once

// The player bar below the preview picture. From left to right: the time
// counter, the track bar over the scene, eight transport buttons (play or
// pause, stop, previous and next frame, previous and next section, range
// start and range end), the volume button and the zoom button. It starts
// and stops playback through the player, moves the cursor through the edit
// service, marks the scene's frame range, sets the playback volume and zooms
// and pans the preview picture. It follows the edit model and the player
// through the event hub.
//
// During playback update runs inside the player's frame callback while the
// player holds its frame list: nothing on that path opens an edit scope or
// stops the player. Main thread only.

#include "component/SliderButtonControl.h"
#include "control/BitmapButtonControl.h"
#include "control/IconButtonControl.h"
#include "control/LayoutControl.h"
#include "control/RepeatClickButtonControl.h"
#include "control/TrackBarControl.h"
#include "edit/EditInstance.h"
#include "render/MoviePlayer.h"
#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Window {
class PopupMenu;
}

namespace Component {

class PreviewControl;

// The playback time of the current scene as "hh:mm:ss.cc", centred.
class TimeCounterControl : public Window::WindowControlRenderTarget,
                           public Resource::FontResource,
                           public Edit::EditInstance {
public:
    TimeCounterControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height);
    // The playback frame while the scene plays, else the cursor frame, as a
    // time code; empty without an edit service.
    std::wstring getText() const;
    void procPaint() override;
};

// The playback volume 0 .. 100: a vertical drag, or the menu of tens.
class VolulmeButtonControl : public SliderButtonControl, public Render::MoviePlayerInstance {
public:
    VolulmeButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height);
    void procMouseRelease() override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    std::int32_t getValue() override;
    std::wstring getText() override;
    void setValue(std::int32_t base, std::int32_t delta) override;
    // The eleven items "0%" … "100%", the current volume checked.
    void buildMenu(Window::PopupMenu& menu);

    Render::MoviePlayer* player = nullptr; // not owned
};

// The preview zoom: a left drag zooms (up enlarges), a right drag pans.
class ZoomButtonControl : public Control::BitmapButtonControl {
public:
    enum class Mode { Zoom, Pan };

    ZoomButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height);
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseRelease() override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;

    // The zoom after a drag of s steps (dy / 2) from base: 1.01^-s × base
    // rounded, at least one step away from base when s is not 0, within
    // [10, 4000].
    static std::int32_t zoomFrom(std::int32_t base, std::int32_t steps);
    // "n%", or "WindowSize" for 0.
    static std::wstring zoomText(std::int32_t zoom);

    PreviewControl* preview = nullptr; // the pane's picture, not owned
    Mode mode = Mode::Zoom;
    std::int32_t pressZoom = 0;
    std::int32_t scrollStartX = 0;
    std::int32_t scrollStartY = 0;
};

class PlayerNavigateControl : public Window::WindowControlRenderTarget,
                              public Edit::EditInstance,
                              public Render::MoviePlayerInstance {
public:
    // height is the bar's height P, which sizes the buttons.
    PlayerNavigateControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);

    // The track bar, the counter and the buttons from the current scene.
    void update();
    // The enable states of the frame and section buttons.
    void updateButtons();
    // The range buttons: the scene's frame range from the cursor.
    void setRangeStart();
    void setRangeEnd();
    void clearRange();
    // The bar's menu.
    void buildMenu(Window::PopupMenu& menu);

    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procPaint() override;
    void procMove() override;

    // The player and the picture the buttons drive; set by the pane.
    void setPlayer(Render::MoviePlayer* next);
    void setPreview(PreviewControl* next) { zoomButton.preview = next; }
    // The counter's width: the text "00:00:00.00" in "PreviewTime", + 2.
    std::int32_t counterWidth();

    const std::int32_t barHeight;
    Render::MoviePlayer* player = nullptr; // not owned
    std::int32_t paintCount = 0;           // repaints so far (tests, diagnostics)

    Control::LayoutControl contentCell;
    TimeCounterControl timeCounter;
    Control::TrackBarControl trackBar;
    Control::LayoutControl buttonCell;
    Control::IconButtonControl playButton;
    Control::IconButtonControl stopButton;
    Control::RepeatClickButtonControl prevFrameButton;
    Control::RepeatClickButtonControl nextFrameButton;
    Control::IconButtonControl prevSectionButton;
    Control::IconButtonControl nextSectionButton;
    Control::IconButtonControl rangeStartButton;
    Control::IconButtonControl rangeEndButton;
    Control::LayoutControl rightCell;
    VolulmeButtonControl volumeButton;
    ZoomButtonControl zoomButton;

private:
    struct Lifetime {
        PlayerNavigateControl* bar = nullptr;
    };
    void registerListeners();
    void setPlaying(bool playing);
    // Stores the range, repaints the ruler and tells hub list 2; nothing
    // when it is the present one.
    void storeRange(std::int32_t start, std::int32_t end);
    void paintButton(Window::WindowControlRenderTarget& button);
    void forEachChild(const std::function<void(Window::WindowControlRenderTarget&)>& f);

    std::shared_ptr<Lifetime> lifetime_;
};

} // namespace Component
