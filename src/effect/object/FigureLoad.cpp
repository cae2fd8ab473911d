/*
 * Produces the image of one figure, which is a list entry when figure.index is 0 or more and the
 * SVG file at figure.path when it is negative. inputVideo and describeVideo both take size, colour
 * and line width from figureDrawing, so the cache key follows the values the image is drawn with.
 * itemEvent is where a file replaces a list entry, or a list entry an unusable file.
 */
#include "effect/object/FigureLoad.h"

#include "dialog/ErrorDialog.h"
#include "effect/FigureSet.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "render/RenderObject.h"
#include "system/FileName.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <optional>

namespace Effect {

// Label and pattern pairs, each ended by a null. The last written null and the literal's own make
// the double null that closes the list, so the text must not be copied as an ordinary C string,
// which would stop after the first label.
const wchar_t* const FigureLoad::kFileFilter = L"SvgFile (*.svg)\0*.svg\0AllFile (*.*)\0*.*\0";

FigureLoad::FigureLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::Video),
      figure(items, L"図形の種類", nullptr),
      size(items, L"サイズ", 100, 0, 4000, 1),
      aspect(items, L"縦横比", 0, -100, 100, 0.01),
      lineWidth(items, L"ライン幅", 4000, 0, 4000, 1),
      color(items, L"色", 0xFF, 0xFF, 0xFF),
      roundCorners(items, L"角を丸くする", false)
{
    figure.filter = kFileFilter;
    figure.notifyChange = true;
}

FigureLoad::~FigureLoad() = default;

std::shared_ptr<EffectBase> FigureLoad::create()
{
    return std::make_shared<FigureLoad>();
}

// Side 200 with ratio 25 gives 150 × 200, and with ratio -50 gives 200 × 100. At either end of the
// range one side becomes 0.
void FigureLoad::getFigureSize(double side, double ratio, double& width, double& height)
{
    width = height = side;
    if (ratio > 0)
        width = width * (100.0 - ratio) * 0.01;
    else if (ratio < 0)
        height = height * (ratio + 100.0) * 0.01;
}

namespace {

// What the figure's image is made from at a context.
struct FigureDrawing {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Media::ColorF rgba;
    float lineWidth = 0.0f;
};

std::optional<FigureDrawing> figureDrawing(const FigureLoad& figure, Render::RenderObject& object)
{
    double width = 0;
    double height = 0;
    FigureLoad::getFigureSize(figure.size.getValue(object), figure.aspect.getValue(object), width, height);
    // Tested before rounding up, as ceil would turn a side of 0.5 into a visible pixel. The
    // negated form also rejects NaN.
    if (!(width >= 1.0) || !(height >= 1.0))
        return std::nullopt;
    return FigureDrawing{static_cast<std::int32_t>(std::ceil(width)), static_cast<std::int32_t>(std::ceil(height)),
                         figure.color.getColor(&object), static_cast<float>(figure.lineWidth.getValue(object))};
}

} // namespace

std::unique_ptr<Media::ResourceBuffer> FigureLoad::inputVideo(Render::RenderObject& object)
{
    const std::optional<FigureDrawing> drawing = figureDrawing(*this, object);
    if (!drawing)
        return nullptr;
    if (figure.index >= 0) {
        FigureSet* set = FigureSet::current();
        if (!set)
            return nullptr;
        return set->createImage(figure.index, object.device, drawing->width, drawing->height, drawing->rgba,
                                drawing->lineWidth, roundCorners.value);
    }
    if (figure.path.empty())
        return nullptr;
    return Media::SvgDocument::createResourceBuffer(figure.path, static_cast<std::uint32_t>(drawing->width),
                                                    static_cast<std::uint32_t>(drawing->height), drawing->rgba, 0);
}

bool FigureLoad::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    const std::optional<FigureDrawing> drawing = figureDrawing(*this, object);
    // Mirrors the cases in which inputVideo gives up before drawing; key is then left untouched.
    if (!drawing || (figure.index >= 0 ? FigureSet::current() == nullptr : figure.path.empty()))
        return false;
    // The \x1f between fields keeps neighbours from running together: without it, index 1 with
    // width 23 and index 12 with width 3 would read alike.
    const Media::ColorF& c = drawing->rgba;
    // A figure of the list by its number (lines and corners apply to those
    // only), a file by its path.
    key += fmt::format(L"{}\x1f{}\x1f{}x{}\x1f{},{},{},{}", kName, figure.index, drawing->width, drawing->height, c.r,
                       c.g, c.b, c.a);
    if (figure.index >= 0)
        key += fmt::format(L"\x1f{}\x1f{}", drawing->lineWidth, roundCorners.value ? 1 : 0);
    else
        key += L'\x1f' + figure.path;
    return true;
}

std::wstring FigureLoad::getDisplayName()
{
    // A figure number the list lacks (a project from a folder with more
    // figures) names nothing: the effect's own name then.
    if (figure.index >= 0 && (!figure.list || !figure.list->hasValue(figure.index)))
        return EffectBase::getDisplayName();
    return figure.getDisplayName();
}

bool FigureLoad::acceptFile(std::int32_t, const std::wstring& path)
{
    return System::FileName::getFileExtension(path) == L"svg";
}

bool FigureLoad::itemEvent(ItemEvent& event)
{
    switch (event.type) {
    // Type 2 carries a pointer to a wide string path in event.value. A null or empty path changes
    // nothing and still returns true.
    case 2: {
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        if (!path || !*path)
            return true;
        figure.setFilePath(path);
        // Must go negative, or the old list entry would keep precedence over the new path.
        figure.index = -1;
        return true;
    }
    // Type 1 checks the current choice: a list entry passes at once, a file only if it can be
    // loaded.
    case 1:
        if (figure.index >= 0 || Media::SvgDocument::isLoadable(figure.path))
            return true;
        // Back to figure 1 (or the list's first entry when it has no 1).
        figure.path.clear();
        // Without a list the index is 1 as well, so the path just cleared is no longer consulted.
        figure.index = figure.list && !figure.list->hasValue(1) ? figure.list->firstValue() : 1;
        Dialog::postError(L"このファイルには対応していません");
        return false;
    default:
        return false;
    }
}

} // namespace Effect
