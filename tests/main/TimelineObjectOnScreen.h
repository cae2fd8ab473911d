#pragma once

// Where the real-window tests find the timeline's video object in a window
// snapshot: the "ObjectVideo" gradient's bluish pixels (b > g > r), not the
// flat 3a6ea5 of the player bar.
//
// Include it after main/EditorProcess.h.

namespace EditorTest {

// A rectangle of window pixels; right and bottom inclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
};

inline bool isVideoObject(unsigned long rgb)
{
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    return rgb != 0x3a6ea5 && r >= 0x28 && r <= 0x70 && g >= 0x4d && g <= 0xa5 && b >= 0x78 && b <= 0xdc && b > g &&
           g > r;
}

// A timeline object's bar is this many rows tall or more; the setting
// window's section gauge, a thinner bar in the same colours, is not.
inline constexpr int kVideoObjectMinRows = 10;

// The first run of 40 such pixels in a row, grown down and up along its
// second or its second-last column (the name may break one of them), that is
// at least kVideoObjectMinRows tall; empty when there is none.
inline Box findVideoObject(const X11Session::Snapshot& shot)
{
    auto grown = [&](int column, int y) {
        Box box{column, y, column, y};
        while (box.top > 0 && isVideoObject(shot.at(column, box.top - 1)))
            --box.top;
        while (box.bottom + 1 < shot.height && isVideoObject(shot.at(column, box.bottom + 1)))
            ++box.bottom;
        return box;
    };
    for (int y = 0; y < shot.height; ++y) {
        int run = 0;
        for (int x = 0; x <= shot.width; ++x) {
            if (x < shot.width && isVideoObject(shot.at(x, y))) {
                ++run;
                continue;
            }
            if (run >= 40) {
                const Box left = grown(x - run + 1, y);
                const Box right = grown(x - 2, y);
                const Box& taller = right.bottom - right.top > left.bottom - left.top ? right : left;
                if (taller.bottom - taller.top + 1 >= kVideoObjectMinRows)
                    return Box{x - run, taller.top, x - 1, taller.bottom};
            }
            run = 0;
        }
    }
    return {};
}

} // namespace EditorTest
