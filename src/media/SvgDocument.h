#pragma once

// An SVG figure document: loaded from a file, tested for a single fill
// colour, recoloured, resized and drawn into a new work texture.
//
// Only "fill" attributes are read or written; strokes, gradients and every
// other paint stay as the file gives them. A document whose coloured fills
// all share one red, green and blue ("monochrome") takes the colour asked
// for; any other keeps its own colours.

#include "media/ColorHelper.h"
#include "platform/SvgDocument.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {

class ResourceBuffer;

class SvgDocument {
public:
    // Loads the file, runs the monochrome test from the root and, when no
    // colour was recorded (or only a fully transparent one), sets the root's
    // fill to opaque white so unfilled shapes inherit white rather than
    // black. Throws the "SHCreateStreamOnFileEx" exception for a file that
    // cannot be read and the "CreateSvgDocument" exception for one that is
    // not an SVG document.
    explicit SvgDocument(const std::wstring& path);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // Depth-first, each element before its children: true when every
    // coloured fill of the subtree has the red, green and blue of the
    // recorded colour. A fill differing from a transparent recorded colour
    // is recorded instead; so leading black fills record nothing, and the
    // outcome depends on the order of the fills.
    static bool checkMonochrome(const Platform::SvgElement& element, ColorF& color);
    // Every coloured fill of the subtree takes the colour's red, green and
    // blue and keeps its own alpha (written into color on the way).
    static void setColor(const Platform::SvgElement& element, ColorF& color);
    // Sets the root's "width", then its "height".
    void setSize(std::uint32_t width, std::uint32_t height);

    // True when the lower-cased extension is "svg".
    static bool canLoadFile(const std::wstring& path);
    // True when a document can be made from the file.
    static bool isLoadable(const std::wstring& path);
    // The file drawn into a new width × height texture (format 0: the
    // working pixel format) cleared to transparent: recoloured when
    // monochrome, its root sized to the texture when it has a size. The
    // caller holds the GPU lock.
    static std::unique_ptr<ResourceBuffer> createResourceBuffer(const std::wstring& path, std::uint32_t width,
                                                                std::uint32_t height, const ColorF& color,
                                                                std::uint32_t format);

    std::unique_ptr<Platform::SvgDocument> document;
    bool monochrome = false;
    bool hasSize = false;
};

} // namespace Media
