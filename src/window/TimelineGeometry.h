#pragma once

// What the timeline pane tells others about its object area, for commands
// that place objects where the mouse points (paste without a place). The
// pane installs a source when it exists; without one the mouse counts as
// outside the timeline. Main thread only.

#include <cstdint>
#include <functional>

namespace Window {

struct TimelineGeometry {
    // The object area's rectangle in the pane's client pixels.
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Where the first shown layer and frame are drawn.
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t layerHeight = 1;
    std::int32_t firstLayer = 0;
    std::int32_t firstFrame = 0;
    // The zoom: a pixel column x past the origin is frame x * 10000 / zoom.
    std::int32_t zoom = 10000;
    // The last mouse position over the pane, in the same pixels.
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;

    using Source = std::function<bool(TimelineGeometry&)>;
    // Installs (or, with an empty function, removes) the source.
    static void setSource(Source source) { sourceRef() = std::move(source); }
    // Fills geometry from the timeline; false while no timeline exists.
    static bool get(TimelineGeometry& geometry)
    {
        const Source& source = sourceRef();
        return source && source(geometry);
    }
    // Whether the last mouse position lies inside the object area.
    bool isMouseInObjectArea() const
    {
        return left <= mouseX && mouseX < left + width && top <= mouseY && mouseY < top + height;
    }

private:
    static Source& sourceRef()
    {
        static Source source;
        return source;
    }
};

} // namespace Window
