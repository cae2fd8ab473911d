#include "effect/EffectItemLayerObject.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/SectionPosition.h"
#include "render/RenderObject.h"

namespace Effect {

namespace {

constexpr double positionLimit = 100000.0;
constexpr double positionStep = 0.01;

// The object on the layer (counted from 0) whose first effect is an enabled
// video input at the frame, or null. A filter object holds no input, so it
// never qualifies however its effects are set.
Edit::Object* findInputObject(const Edit::Scene& scene, std::int32_t layer, std::int32_t frame)
{
    if (scene.isLayerHidden(layer))
        return nullptr;
    const auto& object = scene.getObjectAt(layer, frame);
    if (!object || object->effects.empty())
        return nullptr;
    const EffectBase& first = *object->effects.front();
    if (first.disable || first.type != EffectType::Input)
        return nullptr;
    if (first.media != EffectMedia::Video && first.media != EffectMedia::VideoAudio)
        return nullptr;
    // The output effect follows the input.
    if (object->effects.size() < 2 || !object->effects[1])
        return nullptr;
    return object.get();
}

} // namespace

EffectItemLayerObject::EffectItemLayerObject(ItemList& owner, std::wstring name, double defaultValue, double minValue,
                                             double maxValue, double step, std::uint8_t kind)
    : EffectItemNumber(owner, std::move(name), defaultValue, minValue, maxValue, step, kind),
      positionX(items, L"X", 0, -positionLimit, positionLimit, positionStep),
      positionY(items, L"Y", 0, -positionLimit, positionLimit, positionStep),
      positionZ(items, L"Z", 0, -positionLimit, positionLimit, positionStep),
      positionGroup(items, L"Group", {&positionX, &positionY, &positionZ})
{
}

EffectItemLayerObject::~EffectItemLayerObject() = default;

EffectItemLayerObject::Position EffectItemLayerObject::getTargetPosition(Render::RenderObject& object)
{
    const auto count = static_cast<std::int32_t>(values.size());
    EffectItemNumber* const axes[] = {&positionX, &positionY, &positionZ};
    for (EffectItemNumber* axis : axes) {
        axis->movement = movement;
        axis->timeCurve = timeCurve;
        axis->movementParams = movementParams;
        axis->flags = flags;
        axis->resizeValues(count);
    }

    const Edit::Scene* scene = object.scene;
    const auto layerCount = scene ? static_cast<std::int64_t>(scene->getLayers().size()) : 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Integer division truncates toward zero.
        const std::int32_t layer = denominator != 0 ? values[k] / denominator : 0;
        Edit::Object* target = nullptr;
        if (scene && layer >= 1 && layer <= layerCount)
            target = findInputObject(*scene, layer - 1, object.frame);
        OutputView view;
        if (target) {
            Render::RenderObject context = object;
            context.object = target;
            context.layerIndex = target->layerIndex;
            context.sectionPosition = SectionPosition(*target, object.frame, object.time);
            view = target->effects[1]->getOutputView(context);
        }
        const float position[] = {view.positionX, view.positionY, view.positionZ};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            auto& stored = axes[axis]->values;
            if (k < stored.size())
                stored[k] = target ? nearest(static_cast<double>(position[axis]) * axes[axis]->denominator) : 0;
        }
    }

    return {static_cast<float>(positionX.getValue(object)), static_cast<float>(positionY.getValue(object)),
            static_cast<float>(positionZ.getValue(object))};
}

} // namespace Effect
