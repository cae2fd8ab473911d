#pragma once

// The style brushes of the main window: 78 brushes whose colours come from
// section "Color" of the style file, each made on its first use and kept for
// the life of the list (a later change of the style file does not reach a
// brush already made). A generator that fails (a missing or malformed
// colour) stores nothing, so the next use tries again.
//
// Entries are reached by their number in the table of StyleBrushList.cpp;
// the names below are those numbers. Gradient entries are made with both
// points at (0, 0): the painter sets them to the rectangle it fills.
//
// The list lives in the window service, before the bitmap list; every pane
// and control reaches it through the window service. Main thread only.

#include "media/ComResource.h"
#include "platform/Draw2D.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Media {
class RenderTarget;
}

namespace Window {

class StyleBrushList {
public:
    static constexpr std::size_t count = 78;

    // What an entry makes from its key.
    enum class Kind : std::uint8_t {
        Solid,      // the key's colour
        SolidItem,  // item n of the key's comma list (the last when n is past it)
        Gradient,   // from the first item of the list to its last
        Fade,       // the last item, fading in from fully transparent
        HalfBorder, // the key's colour with its alpha halved
    };
    struct Entry {
        const char* key;
        Kind kind;
        std::uint8_t item; // SolidItem only
    };
    // The table, in the order of creation and destruction.
    static const std::array<Entry, count> table;

    enum Index : std::size_t {
        Background = 0,
        WindowBorder = 1,
        WindowSeparator = 2,
        Grouping = 3,
        GroupingHover = 4,
        GroupingSelect = 5,
        Border = 6,
        BorderFocus = 7,
        BorderSelect = 8,
        BorderHalf = 9,
        Footer = 10,
        FooterProgress = 11,
        FooterProgressBar = 12,
        TitleHeader = 13,
        Text = 14,
        TextDisable = 15,
        ButtonBody = 17,
        ButtonBodyHover = 18,
        ButtonBodyPress = 19,
        ButtonBodyDisable = 20,
        ButtonBodySelect = 21,
        SliderCursor = 22,
        ObjectAudioFade = 44,
        ClippingObjectFade = 45,
    };

    // Stores every generator; reads no style value and makes nothing.
    StyleBrushList();
    // Destroys the entries from the last to the first.
    ~StyleBrushList();
    StyleBrushList(const StyleBrushList&) = delete;
    StyleBrushList& operator=(const StyleBrushList&) = delete;

    // The entry's brush, made on first use on the list's render target.
    // Throws the configuration error of a missing or malformed colour.
    Platform::Brush* get(std::size_t index);
    // The same for a gradient or fade entry; null for a solid one.
    Platform::LinearGradientBrush* getGradient(std::size_t index);
    // The first entry of kind Solid for the key, or count when none.
    static std::size_t findSolid(std::string_view key);

    // Solid entries hold solid brushes, the others gradients.
    std::array<Media::ComResource<Platform::Brush>, count> entries;
    // The render target the brushes are made on (not owned); its owner sets
    // it when it makes its window target.
    Media::RenderTarget* renderTarget = nullptr;
};

} // namespace Window
