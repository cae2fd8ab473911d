#include "ModelTestEffects.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/registry/EffectService.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Edit::EffectManager;
using Edit::Object;

struct ManagerFixture : ::testing::Test {
    ModelTest::TestRegistry test;
    ModelTest::QuietLog quiet;
    Effect::EffectService& registry = test.registry;

    Effect::EffectDefine& define(const wchar_t* name) { return registry.findEffect(name); }

    // The names of the chain, in order.
    static std::vector<std::wstring> namesOf(const Object& object)
    {
        std::vector<std::wstring> names;
        for (const auto& effect : object.effects)
            names.emplace_back(effect->name);
        return names;
    }

    // The message of what call throws, or empty.
    template <typename Call>
    static std::string messageOf(Call call)
    {
        try {
            call();
        } catch (const std::exception& error) {
            const std::string text = error.what();
            return text.substr(0, text.find('\n'));
        }
        return {};
    }
};

TEST(EditEffectFits, IsNotSymmetric)
{
    struct Case {
        std::uint8_t a, b;
        bool fits;
    };
    for (const Case& c :
         {Case{1, 1, true}, Case{1, 0, true}, Case{0, 1, false}, Case{1, 3, true}, Case{2, 3, true}, Case{3, 1, true},
          Case{3, 2, true}, Case{3, 4, false}, Case{1, 2, false}, Case{4, 1, false}, Case{4, 4, true}})
        EXPECT_EQ(EffectManager::fits(c.a, c.b), c.fits) << int(c.a) << "," << int(c.b);
}

TEST_F(ManagerFixture, InputBringsItsOutputAndFiltersMustFitTheInput)
{
    Object object;
    EffectManager::setEffectByDefine(object, define(ModelTest::kAudioInput));
    EXPECT_EQ(namesOf(object), (std::vector<std::wstring>{ModelTest::kAudioInput, ModelTest::kAudioOutput}));
    EXPECT_EQ(messageOf([&] { EffectManager::setFilterEffect(object, define(ModelTest::kVideoFilter)); }),
              "different effect type.");
    EffectManager::setFilterEffect(object, define(ModelTest::kBothFilter));
    EffectManager::setFilterEffect(object, define(ModelTest::kAnyFilter));
    EXPECT_EQ(object.effects.size(), 4u);

    // The same input again keeps the effect itself.
    const auto input = object.effects.front();
    EXPECT_EQ(EffectManager::setInputEffect(object, define(ModelTest::kAudioInput)), input);
    const auto output = object.effects[1];
    EXPECT_EQ(EffectManager::setOutputEffect(object, define(ModelTest::kAudioOutput)), output);
}

TEST_F(ManagerFixture, ControlsReplaceOnlyReplaceableControls)
{
    Object input;
    EffectManager::setEffectByDefine(input, define(ModelTest::kVideoInput));
    EXPECT_EQ(messageOf([&] { EffectManager::setControlEffect(input, define(ModelTest::kCameraControl)); }),
              "can not change control effect.");
    EXPECT_EQ(input.effects.size(), 2u);

    Object control;
    EffectManager::setEffectByDefine(control, define(ModelTest::kSceneChange));
    EXPECT_EQ(control.layerRange, 0);
    EffectManager::setEffectByDefine(control, define(ModelTest::kCameraControl));
    EXPECT_EQ(namesOf(control), std::vector<std::wstring>{ModelTest::kCameraControl});
    EXPECT_EQ(control.layerRange, 1);
    // The camera control (class 4) is no longer replaceable.
    EXPECT_EQ(messageOf([&] { EffectManager::setControlEffect(control, define(ModelTest::kSceneChange)); }),
              "can not change control effect.");
}

TEST_F(ManagerFixture, OutputOnItsOwnNeedsADefaultInput)
{
    Object object;
    EXPECT_EQ(messageOf([&] { EffectManager::setOutputEffect(object, define(ModelTest::kVideoOutput)); }),
              "not exist input effect.");
    EXPECT_TRUE(object.effects.empty());
    Object filterObject;
    EffectManager::setEffectByDefine(filterObject, define(ModelTest::kVideoFilter));
    EXPECT_EQ(messageOf([&] { EffectManager::setOutputEffect(filterObject, define(ModelTest::kVideoOutput)); }),
              "different effect type.");
    EXPECT_EQ(messageOf([&] { EffectManager::setInputEffect(filterObject, define(ModelTest::kVideoInput)); }),
              "different effect type.");
}

TEST_F(ManagerFixture, ReplacingVideoInputByAudioAdjustsTheChain)
{
    Object object;
    EffectManager::setEffectByDefine(object, define(ModelTest::kVideoInput));
    EffectManager::setFilterEffect(object, define(ModelTest::kVideoFilter));
    EffectManager::setFilterEffect(object, define(ModelTest::kAnyFilter));
    EffectManager::setInputEffect(object, define(ModelTest::kAudioInput));
    // The video effects stay until the chain is adjusted.
    EXPECT_EQ(object.effects.size(), 4u);
    EffectManager::adjustEffectList(object);
    EXPECT_EQ(namesOf(object), (std::vector<std::wstring>{ModelTest::kAudioInput, ModelTest::kAudioOutput}));
}

TEST_F(ManagerFixture, MissingOutputGoesBeforeTheFiltersWithoutReplacingOne)
{
    Object object;
    EffectManager::setEffectByDefine(object, define(ModelTest::kVideoInput));
    EffectManager::setFilterEffect(object, define(ModelTest::kBothFilter));
    object.effects.erase(object.effects.begin() + 1);
    EffectManager::adjustEffectList(object);
    EXPECT_EQ(namesOf(object),
              (std::vector<std::wstring>{ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kBothFilter}));
}

TEST_F(ManagerFixture, FiltersMoveOnlyAmongFilters)
{
    Object object;
    EffectManager::setEffectByDefine(object, define(ModelTest::kVideoInput));
    const auto a = EffectManager::setFilterEffect(object, define(ModelTest::kVideoFilter));
    const auto b = EffectManager::setFilterEffect(object, define(ModelTest::kBothFilter));
    const auto c = EffectManager::setFilterEffect(object, define(ModelTest::kAnyFilter));
    EffectManager::moveUpEffect(object, a); // slot 1 holds the output
    EXPECT_EQ(object.effects[2], a);
    EffectManager::moveDownEffect(object, a);
    EXPECT_EQ(object.effects[3], a);
    EffectManager::moveDownEffect(object, c);
    EXPECT_EQ(object.effects[4], c);
    EffectManager::moveEffectAfter(object, c, b);
    EXPECT_EQ(object.effects[3], c);
    EffectManager::moveDownEffect(object, c);
    EffectManager::moveEffectAfter(object, c, nullptr);
    EXPECT_EQ(object.effects[2], c);
}

// The effect to follow is usually a slot of the very chain the new effect
// grows (the setting window passes object.effects[i]); with the chain at
// its capacity the growth moves every slot. The new filter still lands
// right after that effect.
TEST_F(ManagerFixture, AddingAfterASlotOfTheGrowingChainLandsRightAfterIt)
{
    struct Case {
        const char* name;
        std::vector<const wchar_t*> chain; // a filter object, or an input with its output first
        std::size_t after;
    };
    const Case cases[] = {
        {"filter object, after its only filter", {ModelTest::kVideoFilter}, 0},
        {"filter object, after the first of two", {ModelTest::kVideoFilter, ModelTest::kBothFilter}, 0},
        {"input, after the first of three filters",
         {ModelTest::kVideoInput, ModelTest::kVideoFilter, ModelTest::kBothFilter, ModelTest::kVideoFilter},
         2},
        {"input, after the last filter", {ModelTest::kVideoInput, ModelTest::kVideoFilter}, 2},
        {"input, after its output", {ModelTest::kVideoInput, ModelTest::kVideoFilter, ModelTest::kBothFilter}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Object object;
        for (const wchar_t* name : test.chain)
            EffectManager::setEffectByDefine(object, define(name));
        object.effects.shrink_to_fit();
        ASSERT_EQ(object.effects.capacity(), object.effects.size());
        std::vector<EffectManager::EffectPointer> expected = object.effects;

        EffectManager::addEffectByName(object, ModelTest::kAnyFilter, object.effects[test.after]);
        ASSERT_EQ(object.effects.size(), expected.size() + 1);
        EXPECT_EQ(object.effects[test.after + 1]->name, std::wstring_view(ModelTest::kAnyFilter));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(test.after) + 1, object.effects[test.after + 1]);
        EXPECT_EQ(object.effects, expected);
    }
}

TEST_F(ManagerFixture, RemovingTheFirstEffectKeepsOneFilter)
{
    Object object;
    const auto first = EffectManager::setEffectByDefine(object, define(ModelTest::kVideoFilter));
    const auto second = EffectManager::setFilterEffect(object, define(ModelTest::kAnyFilter));
    Object::removeEffect(object, first);
    EXPECT_EQ(object.effects, std::vector<EffectManager::EffectPointer>{second});
    Object::removeEffect(object, second);
    EXPECT_EQ(object.effects.size(), 1u);

    Object input;
    const auto in = EffectManager::setEffectByDefine(input, define(ModelTest::kVideoInput));
    Object::removeEffect(input, in);
    EXPECT_EQ(input.effects.size(), 2u);
}

TEST_F(ManagerFixture, InvalidTypesAreRefused)
{
    Object object;
    struct Alias : Effect::EffectBase {
        Alias() : EffectBase(L"alias", 100, 1) {}
        std::shared_ptr<EffectBase> create() override { return std::make_shared<Alias>(); }
    };
    Effect::EffectDefine alias(std::make_shared<Alias>(), 0);
    EXPECT_EQ(messageOf([&] { EffectManager::setEffectByDefine(object, alias); }), "invalid effect type.");
}

TEST_F(ManagerFixture, TimeControlledValuesInterpolateWhenSplitting)
{
    Edit::Scene scene(1);
    auto& object = scene.createObjectByEffect(ModelTest::kVideoInput, 0, 0, 100);
    auto& x = static_cast<ModelTest::VideoInput&>(*object->effects.front()).x;
    x.setMovement(Effect::findMovement(L"直線移動(時間制御)"));
    x.values = {0, 100};
    EffectManager::Presets presets;
    EffectManager::makeValuePresets(*object, presets, &scene, *object, 25, 1);
    ASSERT_TRUE(presets.contains(&x));
    EXPECT_DOUBLE_EQ(presets.at(&x).value, 25.0);
    EXPECT_EQ(presets.at(&x).sectionIndex, -1);

    x.values.clear();
    EffectManager::Presets none;
    EXPECT_EQ(messageOf([&] { EffectManager::makeValuePresets(*object, none, &scene, *object, 25, 1); }),
              "item value index out of range.");
}

TEST_F(ManagerFixture, PresetsAtAPointPickTheStoredValue)
{
    Object source;
    EffectManager::setEffectByDefine(source, define(ModelTest::kVideoInput));
    auto& x = static_cast<ModelTest::VideoInput&>(*source.effects.front()).x;
    x.values = {5, 6, 7};
    Object target;
    target.sectionOffsets = {10};
    struct Case {
        std::int32_t point;
        double value;
    };
    for (const Case& c : {Case{0, 5}, Case{1, 6}, Case{2, 7}, Case{9, 7}}) {
        EffectManager::Presets presets;
        EffectManager::makeValuePresetsAtPoint(source, presets, target, c.point, nullptr);
        EXPECT_DOUBLE_EQ(presets.at(&x).value, c.value) << c.point;
    }
    Object key;
    EffectManager::Presets keyed;
    EffectManager::makeValuePresetsAtPoint(source, keyed, target, 1, &key);
    EXPECT_TRUE(keyed.empty());
}

TEST_F(ManagerFixture, CreateObjectByEffectTakesDefaultsAndUndoesAFailure)
{
    Edit::Scene scene(1);
    auto* prototype = registry.findPrototype(ModelTest::kVideoInput);
    // A per-section movement, so the new item holds one value per point.
    static_cast<ModelTest::VideoInput*>(prototype)->x.setMovement(Effect::findMovement(L"直線移動"));
    static_cast<ModelTest::VideoInput*>(prototype)->x.values = {42};
    auto object = scene.createObjectByEffect(ModelTest::kVideoInput, 2, 0, 10);
    auto& x = static_cast<ModelTest::VideoInput&>(*object->effects.front()).x;
    EXPECT_EQ(x.values, (std::vector<std::int32_t>{42, 42}));
    EXPECT_EQ(object->effects.size(), 2u);

    EXPECT_EQ(messageOf([&] { scene.createObjectByEffect(L"x", 2, 20, 30); }), "not found effect.");
    scene.rebuildLayers();
    EXPECT_EQ(scene.getLayer(2).objects, std::vector<std::shared_ptr<Object>>{object});
}

TEST_F(ManagerFixture, CopyAndAddByNameCarryValuesAndFlags)
{
    Object source;
    EffectManager::setEffectByDefine(source, define(ModelTest::kSceneChange));
    source.effects.front()->hide = true;
    Object copy;
    EffectManager::copyEffectList(source, copy);
    ASSERT_EQ(copy.effects.size(), 1u);
    EXPECT_NE(copy.effects.front(), source.effects.front());
    EXPECT_TRUE(copy.effects.front()->hide);

    static_cast<ModelTest::BothFilter*>(registry.findPrototype(ModelTest::kBothFilter))
        ->x.setMovement(Effect::findMovement(L"直線移動"));
    Object input;
    input.sectionOffsets = {3, 6};
    EffectManager::setEffectByDefine(input, define(ModelTest::kVideoInput));
    EffectManager::addEffectByName(input, ModelTest::kBothFilter, nullptr);
    auto& x = static_cast<ModelTest::BothFilter&>(*input.effects.back()).x;
    EXPECT_EQ(x.values.size(), 4u);
    EXPECT_EQ(messageOf([&] { EffectManager::addEffectByName(input, L"none", nullptr); }), "not found effect.");

    Object broken;
    broken.effects.push_back(std::make_shared<ModelTest::VideoInput>());
    struct Unknown : Effect::EffectBase {
        Unknown() : EffectBase(L"unregistered", 3, 1) {}
        std::shared_ptr<EffectBase> create() override { return std::make_shared<Unknown>(); }
    };
    broken.effects.push_back(std::make_shared<Unknown>());
    Object kept;
    EffectManager::setEffectByDefine(kept, define(ModelTest::kAudioInput));
    EXPECT_EQ(messageOf([&] { EffectManager::copyEffectList(broken, kept); }), "not found effect.");
    EXPECT_EQ(kept.effects.size(), 2u);
}

inline const wchar_t* const kTypeOutput = L"種類テスト出力";
inline const wchar_t* const kTypeOther = L"種類テスト";
template <std::uint8_t Type, std::uint8_t Media>
using KindEffect = ModelTest::TestEffect<kTypeOther, Type, Media>;
template <std::uint8_t Media>
using KindOutput = ModelTest::TestEffect<kTypeOutput, Effect::EffectType::Output, Media>;

TEST_F(ManagerFixture, ObjectTypeFollowsTheTopEffectAndTheOutputMedia)
{
    using Chain = std::vector<std::shared_ptr<Effect::EffectBase>>;
    namespace T = Effect::EffectType;
    const struct {
        Chain chain;
        std::int32_t type;
    } cases[] = {
        {{std::make_shared<KindEffect<T::Input, 1>>(), std::make_shared<KindOutput<1>>()}, 1},
        {{std::make_shared<KindEffect<T::Input, 3>>(), std::make_shared<KindOutput<2>>()}, 2},
        {{std::make_shared<KindEffect<T::Input, 3>>(), std::make_shared<KindOutput<3>>()}, 3},
        {{std::make_shared<KindEffect<T::Input, 1>>()}, 3}, // no output yet: "other"
        {{std::make_shared<KindEffect<T::Filter, 1>>()}, 4},
        {{std::make_shared<KindEffect<T::Filter, 2>>(), std::make_shared<KindEffect<T::Filter, 1>>()}, 5},
        {{std::make_shared<KindEffect<T::Filter, 3>>()}, 6},
        {{std::make_shared<KindEffect<T::Filter, 0>>()}, 6},
        {{std::make_shared<KindEffect<T::Control, 1>>()}, 7},
    };
    for (const auto& test : cases) {
        Object object;
        object.effects = test.chain;
        EXPECT_EQ(Edit::EffectManager::getObjectType(object), test.type)
            << "top type " << int{test.chain.front()->type} << " media " << int{test.chain.front()->media};
    }

    Object empty;
    EXPECT_EQ(messageOf([&] { Edit::EffectManager::getObjectType(empty); }), "not exist effect.");
    Object output;
    output.effects = {std::make_shared<KindOutput<1>>()};
    EXPECT_EQ(messageOf([&] { Edit::EffectManager::getObjectType(output); }), "illegal top effect.");
}

} // namespace
