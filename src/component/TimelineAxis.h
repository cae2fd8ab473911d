#pragma once

// The timeline's coordinate model: frames to pixel columns and back from the
// scroll frame and the zoom (1/10000 pixel per frame), layers to rows and
// back from the scroll layer and the row height. Products are 64-bit and
// every division truncates toward zero, so a frame always occupies the
// columns [x(f), x(f + 1)) and frame(x) inverts it without drift.

#include <cstdint>

namespace Component {

struct TimelineAxis {
    std::int32_t scrollFrame = 0;
    std::int32_t zoom = 10000;
    std::int32_t scrollLayer = 0;
    std::int32_t layerHeight = 1;

    // The pixel offset of frame f from the left edge of the object area;
    // halves round up right of the scroll frame.
    std::int32_t x(std::int64_t f) const
    {
        return static_cast<std::int32_t>(((f - scrollFrame) * zoom + 5000) / 10000);
    }
    // The frame under pixel column px.
    std::int32_t frame(std::int32_t px) const
    {
        if (zoom == 0)
            return scrollFrame;
        return static_cast<std::int32_t>(scrollFrame + static_cast<std::int64_t>(px) * 10000 / zoom);
    }
    // The top of the layer's row and the layer under pixel row py.
    std::int32_t y(std::int32_t layer) const
    {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(layer - scrollLayer) * layerHeight);
    }
    std::int32_t layer(std::int32_t py) const { return scrollLayer + (layerHeight > 0 ? py / layerHeight : 0); }
};

} // namespace Component
