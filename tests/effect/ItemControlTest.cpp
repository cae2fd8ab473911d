// Which control each item asks the setting window for, and the host double
// that later services replace.
#include "RecordingEffectHost.h"
#include "TestEffect.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/EffectItemYUV.h"
#include "effect/ItemControlFactory.h"

#include <gtest/gtest.h>

namespace {

using Effect::ItemControlType;

class RecordingFactory : public Effect::ItemControlFactory {
public:
    RecordingFactory() { install(this); }
    // Empties the slot rather than restoring an earlier factory, so two of these must not overlap
    // in lifetime.
    ~RecordingFactory() override { install(nullptr); }
    std::shared_ptr<Component::EffectItemBaseControl> createControl(ItemControlType type, Window::WindowControl*,
                                                                    const std::shared_ptr<Effect::EffectBase>& effect,
                                                                    Effect::EffectItem& item) override
    {
        calls.push_back({type, &item, effect.get()});
        return nullptr;
    }
    // Holds bare addresses, so entries are only meaningful while the items and the effect are
    // alive.
    struct Call {
        ItemControlType type;
        Effect::EffectItem* item;
        Effect::EffectBase* effect;
    };
    std::vector<Call> calls;
};

TEST(ItemControls, EachItemAsksForItsControlAndHiddenItemsForNone)
{
    // Declared first so that it outlives the items and the effect; the items in turn are destroyed
    // before the effect whose list they were given.
    RecordingFactory factory;
    auto effect = std::make_shared<EffectTest::TestFilter>();
    auto& items = effect->items;
    Effect::EffectItemSelect::SharedList list;
    list.addItem(0, L"a");
    Effect::EffectItemCheck check(items, L"check", false);
    Effect::EffectItemCheck hiddenCheck(items, L"hidden", false);
    // Hidden by its flag, while the integer below is hidden by its kind; both stay in the list but
    // must ask for nothing.
    hiddenCheck.shown = false;
    Effect::EffectItemCheckButton checkButton(items, L"B", false, 0.8f, 0.9f);
    Effect::EffectItemInteger integer(items, L"int", 0, 0, 0, 10);
    Effect::EffectItemInteger noControl(items, L"raw", 0, 0, 0, 10, Effect::ItemKind::IntegerHidden);
    Effect::EffectItemLayerRange range(items);
    Effect::EffectItemScene scene(items);
    Effect::EffectItemColor color(items, L"色", 0, 0, 0);
    Effect::EffectItemText text(items, L"テキスト", L"");
    Effect::EffectItemString string(items, L"s", L"");
    Effect::EffectItemFile file(items, L"f", Effect::EffectItemFile::kAllFileFilter, L"");
    Effect::EffectItemButton button(items, L"ボタン", 0, 1);
    Effect::EffectItemSelect select(items, L"sel", 0, list);
    Effect::EffectItemSelectButton selectButton(items, L"揃え", 0, list, 0.4f, 0.8f);
    Effect::EffectItemMaskSelect mask(items, L"マスク");
    Effect::EffectItemYUV yuv(items);
    // Null comes back whether or not an item asked, so only the recorded calls tell the two cases
    // apart.
    for (Effect::EffectItem* item : items)
        EXPECT_EQ(item->createControl(nullptr, effect), nullptr);
    // Construction order, 13 of the 16 items: the hidden check, the hidden integer and the YUV
    // item are left out.
    const std::vector<std::pair<ItemControlType, Effect::EffectItem*>> expected = {
        {ItemControlType::Check, &check},     {ItemControlType::CheckButton, &checkButton},
        {ItemControlType::Integer, &integer}, {ItemControlType::LayerRange, &range},
        {ItemControlType::Scene, &scene},     {ItemControlType::Color, &color},
        {ItemControlType::Text, &text},       {ItemControlType::String, &string},
        {ItemControlType::File, &file},       {ItemControlType::Button, &button},
        {ItemControlType::Select, &select},   {ItemControlType::SelectButton, &selectButton},
        {ItemControlType::MaskSelect, &mask},
    };
    // Must stop the test on a mismatch, since the loop indexes the calls by the expected count.
    ASSERT_EQ(factory.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(factory.calls[i].type, expected[i].first) << i;
        EXPECT_EQ(factory.calls[i].item, expected[i].second) << i;
        EXPECT_EQ(factory.calls[i].effect, effect.get()) << i;
    }
}

TEST(ItemControls, WithoutAFactoryNoControlIsMade)
{
    EffectTest::TestFilter effect;
    Effect::EffectItemCheck check(effect.items, L"check", false);
    EXPECT_EQ(check.createControl(nullptr, nullptr), nullptr);
}

TEST(EffectHostDouble, RecordsCallsInOrderAndGivesThePresetAnswers)
{
    EXPECT_EQ(Effect::EffectHost::current(), nullptr);
    {
        // The inner block ends the host's life before the last check, which expects no current
        // host.
        EffectTest::RecordingEffectHost host;
        ASSERT_EQ(Effect::EffectHost::current(), &host);
        host.confirmAnswer = false;
        host.scriptResult = 2.5;
        host.mediaFile = Effect::MediaFileInfo{true, false, 64, 48, 30, 1, 0, 10};
        auto* current = Effect::EffectHost::current();
        current->stopPlayer(false);
        EXPECT_FALSE(current->showConfirm(L"確認"));
        EXPECT_EQ(current->executeMovement("luaJIT", "return 1"), 2.5);
        EXPECT_EQ(current->getMediaFile(L"/a.avi")->width, 64);
        // A non-empty error makes the next script call throw instead of returning 2.5.
        host.scriptError = "boom";
        EXPECT_THROW(current->executeMovement("", "x"), std::runtime_error);
        // The throwing call is listed too, so it is recorded before the throw; its two spaces
        // surround the empty first argument.
        EXPECT_EQ(host.calls,
                  (std::vector<std::string>{"stopPlayer 0", "showConfirm 確認", "executeMovement luaJIT return 1",
                                            "getMediaFile /a.avi", "executeMovement  x"}));
    }
    EXPECT_EQ(Effect::EffectHost::current(), nullptr);
}

} // namespace
