#pragma once

// "図形": an input that shows a figure of the figure list, or an SVG file,
// drawn in one colour at a size narrowed ("縦横比" > 0) or flattened
// ("縦横比" < 0) by the aspect ratio. Line width and round corners apply to
// the figures of the list only.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>

namespace Effect {

class FigureLoad final : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"図形";
    // "SvgFile (*.svg)" then "AllFile (*.*)", with their patterns.
    static const wchar_t* const kFileFilter;

    FigureLoad();
    ~FigureLoad() override;

    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // The figure (list entry or file), its size in pixels, colour, line
    // width and corners at the context: an unchanged figure is kept as a
    // finished image instead of drawn again.
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;
    // The chosen figure's name, or the file's name without its folder.
    std::wstring getDisplayName() override;
    bool itemEvent(ItemEvent& event) override;
    // A file whose lower-cased extension is "svg".
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    // The image size for a size and an aspect ratio (-100 to 100) before
    // rounding up: the width shrinks for a positive ratio, the height for a
    // negative one.
    static void getFigureSize(double size, double aspect, double& width, double& height);

    EffectItemFigureSelect figure;
    EffectItemNumber size;
    EffectItemNumber aspect;
    EffectItemNumber lineWidth;
    EffectItemColor color;
    EffectItemCheck roundCorners;
};

} // namespace Effect
