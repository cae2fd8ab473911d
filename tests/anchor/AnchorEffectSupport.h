#pragma once

// Effects and a scene for the anchor effect tests: an input with or without
// its own "サイズ", a standard-drawing-like output (X, Y, Z and "拡大率"),
// and a point effect (X and Y) of any kind; objects on a 1920 × 1080 frame
// with a render context that collects anchors.

#include "anchor/AnchorList.h"
#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveEffect.h"
#include "effect/MoveXYAnchorEffect.h"
#include "effect/MoveXYZAnchorEffect.h"
#include "effect/object/GroupControl.h"
#include "event/EventService.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace AnchorEffectTest {

class TestInput : public Effect::EffectBase {
public:
    TestInput() : EffectBase(L"テスト入力", Effect::EffectType::Input, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestInput>(); }
};

// An input with its own size item, as the text input has.
class TestTextInput : public Effect::EffectBase {
public:
    TestTextInput() : EffectBase(L"テキスト", Effect::EffectType::Input, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestTextInput>(); }
    Effect::EffectItemNumber size{items, L"サイズ", 40, 1, 1000, 1};
};

class TestOutput : public Effect::MoveEffect {
public:
    TestOutput() : MoveEffect(L"標準描画", Effect::EffectType::Output, Effect::EffectMedia::Video)
    {
        positionGroup = &position;
        sizeItem = &zoom;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestOutput>(); }
    Effect::OutputView getOutputView(Render::RenderObject& object) override
    {
        Effect::OutputView view = movedBaseView(object);
        const auto scale = static_cast<float>(zoom.getValue(object) / 100.0);
        view.scaleX *= scale;
        view.scaleY *= scale;
        view.scaleZ *= scale;
        return view;
    }
    Effect::EffectItemNumber x{items, L"X", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumber y{items, L"Y", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumber z{items, L"Z", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumber zoom{items, L"拡大率", 100, 0, 5000, 0.01};
    Effect::EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};
};

// A point in the object's plane; its view is the context's base view.
class TestPoint : public Effect::MoveXYAnchorEffect {
public:
    explicit TestPoint(std::uint8_t kind = Effect::EffectType::Filter)
        : MoveXYAnchorEffect(L"マスク", kind, Effect::EffectMedia::Video)
    {
        positionGroup = &position;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestPoint>(type); }
    Effect::OutputView getOutputView(Render::RenderObject& object) override
    {
        return static_cast<const Effect::OutputView&>(object);
    }
    Effect::EffectItemNumber x{items, L"X", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumber y{items, L"Y", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumberGroup position{items, L"Group", {&x, &y}};
};

// A position in space, as the position filter has it.
class TestSpacePoint : public Effect::MoveXYZAnchorEffect {
public:
    TestSpacePoint() : MoveXYZAnchorEffect(L"座標", Effect::EffectType::Output, Effect::EffectMedia::Video)
    {
        positionGroup = &position;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestSpacePoint>(); }
    Effect::OutputView getOutputView(Render::RenderObject& object) override
    {
        return static_cast<const Effect::OutputView&>(object);
    }
    Effect::EffectItemNumber x{items, L"X", 0, -100, 100, 0.1};
    Effect::EffectItemNumber y{items, L"Y", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumber z{items, L"Z", 0, -99999.9, 99999.9, 0.1};
    Effect::EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};
};

// Gives item one value per section point with the linear movement.
inline void setLinear(Effect::EffectItemNumber& item, const std::vector<double>& values)
{
    item.setMovement(Effect::findMovement(L"直線移動"));
    item.values.clear();
    for (double value : values)
        item.values.push_back(Effect::nearest(value * item.denominator));
}

inline std::size_t countType(const Anchor::AnchorList& list, std::int32_t type)
{
    std::size_t count = 0;
    for (const Anchor::AnchorItem& item : list.items)
        count += item.type == type ? 1 : 0;
    return count;
}

inline std::vector<const Anchor::AnchorItem*> ofType(const Anchor::AnchorList& list, std::int32_t type)
{
    std::vector<const Anchor::AnchorItem*> found;
    for (const Anchor::AnchorItem& item : list.items)
        if (item.type == type)
            found.push_back(&item);
    return found;
}

class SceneFixture : public ::testing::Test {
protected:
    SceneFixture()
    {
        System::Log::setHandler([this](const System::Log::Type& type, const char*, const char* message) {
            if (type.level >= 3)
                warnings.push_back(message);
        });
        // Frame buffers need the GPU; a flat group whose view matrix is the
        // default projection of a 1920 × 1080 frame places objects the same
        // way without one.
        auto group = std::make_shared<Effect::GroupControl>(L"グループ制御", Effect::EffectType::Control,
                                                            Effect::EffectMedia::Video);
        group->viewMatrix = Render::RenderObject::getScreenMatrix(Effect::OutputView{}, 1920, 1080);
        groupObject->effects = {group};
    }
    ~SceneFixture() override { System::Log::setHandler(nullptr); }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // An object on layer from 0 to 90 with the given chain.
    std::shared_ptr<Edit::Object> place(std::int32_t layer, std::vector<std::shared_ptr<Effect::EffectBase>> chain,
                                        std::vector<std::int32_t> offsets = {})
    {
        std::shared_ptr<Edit::Object> object = scene().createObject(layer, 0, 90);
        object->effects = std::move(chain);
        object->sectionOffsets = std::move(offsets);
        return object;
    }

    // A preview context for object at frame.
    Render::RenderObject contextFor(const std::shared_ptr<Edit::Object>& object, std::int32_t at)
    {
        Render::RenderObject context;
        context.scene = &scene();
        context.groupObject = groupObject;
        context.anchorList = &list;
        context.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        context.frame = at;
        context.setTime(at);
        context.setCurrentObject(object.get());
        return context;
    }

    std::vector<std::string> warnings;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Component::SettingComponent setting;
    std::shared_ptr<Edit::Object> groupObject = std::make_shared<Edit::Object>();
    Anchor::AnchorList list;
};

} // namespace AnchorEffectTest
