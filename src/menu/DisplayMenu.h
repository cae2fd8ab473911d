#pragma once

// The Display menu "表示", on its top-level menu of the menu bar: one
// show/hide entry per pane (the explorers in the submenu
// "メディアエクスプローラー"), the zoom commands of the preview and of the
// timeline, the seven display aids and the playback commands. Its check
// marks and the explorers' texts are asked each time a menu of the bar
// opens, so they show the state of that moment.
//
// Unlike the other menus it also holds the edit service and the render
// service (with the player), the ones that exist when the menu is made; the
// render flags' check callbacks read them through the menu.
//
// The panes it drives are reached through the window service's pane list:
// the timeline, the preview and the explorers implement the small
// interfaces below, so the menu asks a pane what it is without knowing its
// class.

#include "edit/EditInstance.h"
#include "menu/MenuBase.h"
#include "render/RenderInstance.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {
class FrameZoom;
}

namespace Menu {

class DisplayMenu final : public MenuBase, public Edit::EditInstance, public Render::RenderInstance {
public:
    // The timeline pane as the menu drives it.
    class TimelineView {
    public:
        // "TempoGrid" and "DisplayWaveform" of the pane.
        virtual bool isTempoGridShown() const = 0;
        virtual bool isWaveformShown() const = 0;
        // Applies zoom to the current scene, keeping the frame anchor at its
        // place on screen.
        virtual void setTimelineZoom(const Edit::FrameZoom& zoom, std::int32_t anchor) = 0;

    protected:
        ~TimelineView() = default;
    };
    // The preview pane's zoom: "DisplayZoom" (0 = fit the window).
    class PreviewView {
    public:
        virtual std::int32_t getDisplayZoom() const = 0;
        // The percent at which the fitted picture shows now (100 without a
        // picture).
        virtual std::int32_t getFitZoom() const = 0;
        // Stores the zoom and updates the view.
        virtual void setDisplayZoom(std::int32_t percent) = 0;

    protected:
        ~PreviewView() = default;
    };
    // An explorer pane: the text of its entry (the bookmark's name of its
    // folder, else the folder; empty without a folder).
    class ExplorerView {
    public:
        virtual std::wstring getDisplayPath() const = 0;

    protected:
        ~ExplorerView() = default;
    };

    static constexpr std::int32_t kMinimumZoom = 10;
    static constexpr std::int32_t kMaximumZoom = 4000;

    // Takes its top-level menu; the block runs create.
    explicit DisplayMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;

    // The values of "PreviewZoom" (section "Config" of the settings) that are
    // 0 or more, in list order; an empty part is skipped, a part that is no
    // number throws the configuration error of the value. Empty without the
    // key or without a settings service.
    static std::vector<std::int32_t> previewZoomList();
    // The preview zoom one step in (factor 1.1) or out (0.9) from zoom (0:
    // from fitZoom): computed in single precision, rounded half away from
    // zero and kept in [10, 4000].
    static std::int32_t stepPreviewZoom(std::int32_t zoom, std::int32_t fitZoom, bool in);

    using Edit::EditInstance::getEditService;
    using Render::RenderInstance::getRenderService;

private:
    void addPaneEntries(Window::BaseMenu& top);
    void addZoomEntries(Window::BaseMenu& top);
    void addDisplayAids(Window::BaseMenu& top);
    void addPlaybackEntries(Window::BaseMenu& top);
};

} // namespace Menu
