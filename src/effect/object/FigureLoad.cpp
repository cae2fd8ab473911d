#include "effect/object/FigureLoad.h"

#include "dialog/ErrorDialog.h"
#include "effect/FigureSet.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "render/RenderObject.h"
#include "system/FileName.h"

#include <cmath>

namespace Effect {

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

void FigureLoad::getFigureSize(double side, double ratio, double& width, double& height)
{
    width = height = side;
    if (ratio > 0)
        width = width * (100.0 - ratio) * 0.01;
    else if (ratio < 0)
        height = height * (ratio + 100.0) * 0.01;
}

std::unique_ptr<Media::ResourceBuffer> FigureLoad::inputVideo(Render::RenderObject& object)
{
    double width = 0;
    double height = 0;
    getFigureSize(size.getValue(object), aspect.getValue(object), width, height);
    if (!(width >= 1.0) || !(height >= 1.0))
        return nullptr;
    const auto w = static_cast<std::int32_t>(std::ceil(width));
    const auto h = static_cast<std::int32_t>(std::ceil(height));
    const Media::ColorF rgba = color.getColor(&object);
    if (figure.index >= 0) {
        FigureSet* set = FigureSet::current();
        if (!set)
            return nullptr;
        return set->createImage(figure.index, object.device, w, h, rgba, static_cast<float>(lineWidth.getValue(object)),
                                roundCorners.value);
    }
    if (figure.path.empty())
        return nullptr;
    return Media::SvgDocument::createResourceBuffer(figure.path, static_cast<std::uint32_t>(w),
                                                    static_cast<std::uint32_t>(h), rgba, 0);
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
    case 2: {
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        if (!path || !*path)
            return true;
        figure.setFilePath(path);
        figure.index = -1;
        return true;
    }
    case 1:
        if (figure.index >= 0 || Media::SvgDocument::isLoadable(figure.path))
            return true;
        // Back to figure 1 (or the list's first entry when it has no 1).
        figure.path.clear();
        figure.index = figure.list && !figure.list->hasValue(1) ? figure.list->firstValue() : 1;
        Dialog::postError(L"このファイルには対応していません");
        return false;
    default:
        return false;
    }
}

} // namespace Effect
