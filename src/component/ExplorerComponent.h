#pragma once

// One explorer pane, for browsing media files. Start-up makes one per
// "ExplorerWindowNum", with the indexes 0, 1, ...; the pane with index i is
// titled "メディアエクスプローラー:<i+1>" and keeps its settings in section
// "Window.explorer:<i+1>". So far it docks in the window and shows its title; the
// file view follows with the main window panes.

#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <string>

namespace Component {

class ExplorerComponent : public Window::WindowClientRenderTarget {
public:
    explicit ExplorerComponent(std::int32_t index);
    ~ExplorerComponent() override;
    // Until the pane's own drawing: "Background" with the title at the top left.
    void procPaint() override;

    std::int32_t getIndex() const { return index_; }

private:
    std::int32_t index_;
};

} // namespace Component
