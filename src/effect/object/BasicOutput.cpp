#include "effect/object/BasicOutput.h"

#include "render/RenderObject.h"

#include <algorithm>

namespace Effect {

EffectItemSelect::SharedList& blendModeList()
{
    static EffectItemSelect::SharedList list = [] {
        EffectItemSelect::SharedList made;
        std::int32_t value = 0;
        for (const wchar_t* name : {L"通常", L"加算", L"減算", L"乗算", L"スクリーン", L"オーバーレイ", L"比較(明)",
                                    L"比較(暗)", L"輝度", L"色差", L"陰影", L"明暗", L"差分"})
            made.insert(value++, name);
        return made;
    }();
    return list;
}

BasicOutput::BasicOutput(const wchar_t* name, std::uint8_t media) : MoveEffect(name, EffectType::Output, media)
{
    objectClass = media;
    positionGroup = &position;
    sizeItem = &zoom;
}

BasicOutput::~BasicOutput() = default;

void BasicOutput::createResource()
{
    commonResource = std::make_shared<CommonResource>();
}

void BasicOutput::shareResource(EffectBase& prototype)
{
    if (auto* output = dynamic_cast<BasicOutput*>(&prototype))
        commonResource = output->commonResource;
}

OutputView BasicOutput::getOutputView(Render::RenderObject& object)
{
    // A copy of the context's view; the camera and group objects are shared
    // pointers, so the copy holds one more reference to each.
    OutputView view = static_cast<const OutputView&>(object);
    if (!object.keepPosition) {
        view.positionX += static_cast<float>(x.getValue(object));
        view.positionY += static_cast<float>(y.getValue(object));
        view.positionZ += static_cast<float>(z.getValue(object));
    }
    if (!object.keepTransform) {
        view.rotationX += static_cast<float>(rotationX.getValue(object));
        view.rotationY += static_cast<float>(rotationY.getValue(object));
        view.rotationZ += static_cast<float>(rotationZ.getValue(object));
        view.centerX += static_cast<float>(centerX.getValue(object));
        view.centerY += static_cast<float>(centerY.getValue(object));
        view.centerZ += static_cast<float>(centerZ.getValue(object));
        const double factor = zoom.getValue(object) * 0.01;
        if (factor != 1.0) {
            view.scaleX = static_cast<float>(view.scaleX * factor);
            view.scaleY = static_cast<float>(view.scaleY * factor);
            view.scaleZ = static_cast<float>(view.scaleZ * factor);
        }
        // The aspect narrows one side of the already zoomed scale: positive
        // values the width, negative the height.
        const double ratio = aspect.getValue(object);
        if (ratio > 0)
            view.scaleX = static_cast<float>(view.scaleX * (100.0 - ratio) * 0.01);
        else if (ratio < 0)
            view.scaleY = static_cast<float>(view.scaleY * (ratio + 100.0) * 0.01);
    }
    // Transparency and blend apply under the keep flags too.
    view.alpha = static_cast<float>(view.alpha * (1.0 - transparency.getValue(object) * 0.01));
    if (blend.value != 0)
        view.blend = std::clamp(blend.value, 0, kLastBlendMode);
    return view;
}

void BasicOutput::outputVideo(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image)
{
    if (object.pixelAligned) {
        // Drawn at its base placement: the output's own position and
        // rotation items do not apply.
        if (image)
            drawAligned(object, target, *image);
        return;
    }
    drawObject(object, target, image);
}

} // namespace Effect
