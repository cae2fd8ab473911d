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

EffectItemLayerObject::FollowedPoints EffectItemLayerObject::getFollowedPoints(Render::RenderObject& object) const
{
    FollowedPoints points;
    const EffectItemNumber* const axes[] = {&positionX, &positionY, &positionZ};
    std::vector<std::int32_t>* const out[] = {&points.x, &points.y, &points.z};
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
        // A position beyond the stored integers is held at their limit, not
        // taken as 0; NaN gives 0.
        for (std::size_t axis = 0; axis < 3; ++axis)
            out[axis]->push_back(target ? axes[axis]->scaleValue(position[axis]).value_or(0) : 0);
    }
    return points;
}

EffectItemLayerObject::Position EffectItemLayerObject::getTargetPosition(Render::RenderObject& object) const
{
    // Render threads share this item: the followed positions go into copies
    // of X, Y and Z made for this call, never into the stored items.
    if (values.empty())
        return {};
    const FollowedPoints points = getFollowedPoints(object);
    const EffectItemNumber* const axes[] = {&positionX, &positionY, &positionZ};
    const std::vector<std::int32_t>* const followed[] = {&points.x, &points.y, &points.z};
    float result[3] = {};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::unique_ptr<EffectItem> copy = axes[axis]->clone();
        auto& item = static_cast<EffectItemNumber&>(*copy);
        // X, Y and Z take over this item's movement, curve, settings and flags.
        item.movement = movement;
        item.timeCurve = timeCurve;
        item.movementParams = movementParams;
        item.flags = flags;
        item.values = *followed[axis];
        result[axis] = static_cast<float>(item.getValue(object));
    }
    return {result[0], result[1], result[2]};
}

} // namespace Effect
