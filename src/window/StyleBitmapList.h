#pragma once

// The style bitmaps of the main window: the program's 22 interface pictures
// (32 × 32 PNG resources with the ids of the table), each decoded into a
// bitmap of the window's render target on its first use and kept for the
// life of the list. Reached through the window service by entry number; the
// main thread alone makes and draws them (render workers only name an
// entry).

#include "media/ComResource.h"
#include "platform/Draw2D.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Media {
class RenderTarget;
}

namespace Window {

class StyleBitmapList {
public:
    static constexpr std::size_t count = 22;
    // The resource id of each entry, in the order of creation and destruction.
    static const std::array<std::uint32_t, count> resourceIds;

    enum Index : std::size_t {
        CameraActive = 0, // movie camera, green
        CameraWhite = 1,  // movie camera, white
        CameraGrey = 2,   // movie camera, grey
        ArrowUp = 3,
        ArrowDown = 4,
        Repeat = 5,
        Speaker = 6,
        Magnifier = 7,
        PadlockClosed = 8,
        PadlockOpen = 9,
        ClippingWhite = 10,
        ClippingGrey = 11,
        ChainWhite = 12,
        ChainGrey = 13,
        FilmStrip = 14,
        Picture = 15,
        Gear = 16,
        Sparkles = 17,
        LetterT = 18,
        Eyedropper = 19,
        Clock = 20,
        RgbCircles = 21,
    };

    // Stores every generator; decodes nothing.
    StyleBitmapList();
    // Destroys the entries from the last to the first.
    ~StyleBitmapList();
    StyleBitmapList(const StyleBitmapList&) = delete;
    StyleBitmapList& operator=(const StyleBitmapList&) = delete;

    // The entry's bitmap, decoded on first use (needs the image service).
    Platform::Bitmap* get(std::size_t index);

    std::array<Media::ComResource<Platform::Bitmap>, count> entries;
    // The render target the bitmaps are made for (not owned).
    Media::RenderTarget* renderTarget = nullptr;
};

} // namespace Window
