#pragma once

// What the figure and mask items need of the drawing-resource service's
// figure set: the list of figure names with their numbers, the figure file
// filter, and drawing one figure into a new GPU image. The resource service
// installs its set at start; while none is installed the list is empty and
// no figure is drawn.

#include "effect/EffectItemSelect.h"
#include "media/ColorHelper.h"

#include <memory>

namespace Media {
class Direct3DService;
class ResourceBuffer;
} // namespace Media

namespace Effect {

class FigureSet {
public:
    // "SvgFile (*.svg)" with its pattern.
    static const wchar_t* const kFigureFileFilter;

    virtual ~FigureSet() = default;
    virtual EffectItemSelect::SharedList& getNameList() = 0;
    // Figure number drawn at width x height in colour; lineWidth 65536 fills
    // it. Empty when the number has no figure.
    virtual std::unique_ptr<Media::ResourceBuffer> createImage(std::int32_t figure, Media::Direct3DService* device,
                                                               std::int32_t width, std::int32_t height,
                                                               const Media::ColorF& color, float lineWidth,
                                                               bool flag) = 0;

    // The installed set, or null; the caller keeps it alive while installed.
    static FigureSet* current();
    static void install(FigureSet* set);
    // The installed set's names, or a shared empty list.
    static EffectItemSelect::SharedList& names();
};

} // namespace Effect
