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

// The first run of 40 such pixels in a row, grown down and up; empty when
// there is none.
inline Box findVideoObject(const X11Session::Snapshot& shot)
{
    for (int y = 0; y < shot.height; ++y) {
        int run = 0;
        for (int x = 0; x <= shot.width; ++x) {
            if (x < shot.width && isVideoObject(shot.at(x, y))) {
                ++run;
                continue;
            }
            if (run >= 40) {
                Box box{x - run, y, x - 1, y};
                while (box.top > 0 && isVideoObject(shot.at(box.left + 1, box.top - 1)))
                    --box.top;
                while (box.bottom + 1 < shot.height && isVideoObject(shot.at(box.left + 1, box.bottom + 1)))
                    ++box.bottom;
                return box;
            }
            run = 0;
        }
    }
    return {};
}

} // namespace EditorTest
