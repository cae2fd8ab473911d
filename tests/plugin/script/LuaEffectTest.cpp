// obj.effect and obj.filter on the two real Lua engines: a built-in filter
// run by its display name against the same filter run directly, the items
// reached through each of their three text forms (recorded by a spy item),
// the soft failures, a resized image seen by the same run, and the chain's
// own filters after the script's effect.

#include "ScriptRunContext.h"

#include "effect/EffectItem.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/object/TextInput.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

namespace {

using ScriptTest::ScriptRunContext;
using testing::ElementsAre;
using testing::HasSubstr;

// What the spy items were handed, in order.
std::vector<std::string> received;
// The tags of the order filters, in the order they ran.
std::vector<std::string> filtersRun;

// An item that records which of its text forms a value arrives through.
class SpyItem : public Effect::EffectItem {
public:
    SpyItem(ItemList& owner, std::wstring name) : EffectItem(owner, Effect::ItemKind::String, std::move(name)) {}
    void copyFrom(const EffectItem&) override {}
    bool isEqual(const EffectItem&) const override { return true; }
    std::unique_ptr<EffectItem> clone() const override { return nullptr; }
    std::string toString() const override { return {}; }
    void fromString(const std::string& text) override { received.push_back("string " + text); }
    void fromSkoValue(const std::string& text) override { received.push_back("value " + text); }
    void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                         bool plain) override
    {
        received.push_back(
            fmt::format("key {} {} {} {}", value, System::toUtf8String(key), System::toUtf8String(effectName), plain));
    }
};

class SpyFilter : public Effect::EffectBase {
public:
    static constexpr const wchar_t* kName = L"記録フィルタ";
    SpyFilter() : EffectBase(kName, Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<SpyFilter>(); }
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        received.push_back("filtered");
        return image;
    }
    SpyItem value{items, L"値"};
};

// A chain filter that notes its tag and halves the image's width, so the
// script sees that the chain ran.
class OrderFilter : public Effect::EffectBase {
public:
    explicit OrderFilter(std::string tag)
        : EffectBase(L"順序", Effect::EffectType::Filter, Effect::EffectMedia::Video), tag_(std::move(tag))
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        filtersRun.push_back(tag_);
        return std::make_unique<Media::ResourceBuffer>(image->getWidth() / 2, image->getHeight());
    }

private:
    std::string tag_;
};

// The input and output of a chain object: the output gives the placement the
// script's variables are measured against.
class PlacedInput : public Effect::EffectBase {
public:
    PlacedInput() : EffectBase(L"入力", Effect::EffectType::Input, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};
class PlacedOutput : public Effect::EffectBase {
public:
    PlacedOutput() : EffectBase(L"出力", Effect::EffectType::Output, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    Effect::OutputView getOutputView(Render::RenderObject& object) override { return object; }
};

class LuaEffect : public ScriptRunContext {
protected:
    // The SCRIPT lines obj.effect wrote (the run's own report of the value
    // out() raised is left out).
    static std::vector<std::string> filterLines(const TestSupport::LogCapture& log)
    {
        std::vector<std::string> lines;
        for (const std::string& line : scriptLines(log))
            if (line.rfind("invalid filter effect", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    static void SetUpTestSuite()
    {
        ScriptRunContext::SetUpTestSuite();
        effects().registerEffect<SpyFilter>();
        settings().effectIni.getValueRef("OldScript.記録フィルタ", "旧値").text = "値";
    }
    void SetUp() override
    {
        ScriptRunContext::SetUp();
        received.clear();
        filtersRun.clear();
    }

    // An 8 × 8 picture with a bright square in its middle.
    static std::unique_ptr<Media::ResourceBuffer> picture()
    {
        std::vector<float> rgba;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const float v = (x >= 2 && x < 6 && y >= 2 && y < 6) ? 1.0f : 0.25f;
                rgba.insert(rgba.end(), {v, v * 0.5f, 0.0f, 1.0f});
            }
        return makeBuffer(8, 8, rgba);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaEffect, testing::Values("lua", "luaJIT"));

TEST_P(LuaEffect, ANamedFilterRunsWithItsDefaultsAndTheScriptSeesTheNewSize)
{
    auto direct = effects().createEffect(Effect::BokashiFilter::kName);
    ASSERT_NE(direct, nullptr);
    Render::RenderObject context;
    const auto expected = direct->filterVideo(context, picture());
    ASSERT_NE(expected->getWidth(), 8u) << "the default blur grows the image";

    const auto outcome = run("obj.effect('ぼかし') out(obj.w, obj.h)", picture());
    EXPECT_EQ(outcome.text, fmt::format("{},{}", expected->getWidth(), expected->getHeight()));
    ASSERT_NE(outcome.image, nullptr);
    EXPECT_EQ(outcome.image->texture->readFloat(), expected->texture->readFloat());

    // Pairs set items by display name; with a fixed size the image keeps it.
    auto fixed = effects().createEffect(Effect::BokashiFilter::kName);
    fixed->findItem(L"範囲")->fromString("3");
    fixed->findItem(L"サイズ固定")->fromString("1");
    const auto fixedExpected = fixed->filterVideo(context, picture());
    const auto fixedOutcome = run("obj.effect('ぼかし', '範囲', 3, 'サイズ固定', '1') out(obj.w, obj.h)", picture());
    EXPECT_EQ(fixedOutcome.text, "8,8");
    EXPECT_EQ(fixedOutcome.image->texture->readFloat(), fixedExpected->texture->readFloat());
}

TEST_P(LuaEffect, SoftFailuresLogAndLeaveTheImageOrSkipOnlyTheBadPair)
{
    struct Case {
        const char* call;
        const char* size; // obj.w, obj.h after the call
        std::vector<std::string> lines;
    };
    const std::string input = System::toUtf8String(Effect::TextInput::kName);
    const Case cases[] = {
        {"obj.effect('存在しない')", "8,8", {"invalid filter effect. effect=存在しない"}},
        {"obj.effect(INPUT, '範囲', 3)", "8,8", {"invalid filter effect. effect=" + input}},
        // The unknown name is reported; range 0 still applies, so nothing
        // grows.
        {"obj.effect('ぼかし', '無い', 3, '範囲', 0)",
         "8,8",
         {"invalid filter effect param. effect=ぼかし param=無い"}},
        // A name without a value at the end is ignored.
        {"obj.effect('ぼかし', '範囲', 0, 'サイズ固定')", "8,8", {}},
    };
    for (const Case& each : cases) {
        TestSupport::LogCapture log;
        const auto outcome = run("INPUT = '" + input + "' " + each.call + " out(obj.w, obj.h)", picture());
        EXPECT_EQ(outcome.text, each.size) << each.call;
        EXPECT_EQ(filterLines(log), each.lines) << each.call;
        ASSERT_NE(outcome.image, nullptr);
        EXPECT_EQ(outcome.image->texture->readFloat(), picture()->texture->readFloat()) << each.call;
    }

    // Without an object image nothing runs, not even the lookup.
    TestSupport::LogCapture log;
    EXPECT_EQ(run("obj.effect('存在しない') out('done')").text, "done");
    EXPECT_TRUE(filterLines(log).empty());
}

TEST_P(LuaEffect, ValuesReachTheItemThroughTheFormTheirLuaTypeGives)
{
    struct Case {
        const char* call;
        const char* received;
    };
    const Case cases[] = {
        {"obj.effect('記録フィルタ', '値', 10)", "value 10"},
        {"obj.effect('記録フィルタ', '値', '10')", "string 10"},
        {"obj.effect('記録フィルタ', '値', 0.5)", "value 0.5"},
        // Under the old name the flag says whether Lua reads a number.
        {"obj.effect('記録フィルタ', '旧値', '10')", "key 10 旧値 記録フィルタ true"},
        {"obj.effect('記録フィルタ', '旧値', 'abc')", "key abc 旧値 記録フィルタ false"},
    };
    for (const Case& each : cases) {
        received.clear();
        EXPECT_EQ(run(std::string(each.call) + " out('ran')", picture()).text, "ran") << each.call;
        EXPECT_THAT(received, ElementsAre(each.received, "filtered")) << each.call;
    }
}

TEST_P(LuaEffect, WithoutArgumentsTheEnabledChainFiltersAfterTheScriptRunInOrder)
{
    auto before = std::make_shared<OrderFilter>("before");
    auto first = std::make_shared<OrderFilter>("first");
    auto disabled = std::make_shared<OrderFilter>("disabled");
    disabled->disable = true;
    auto second = std::make_shared<OrderFilter>("second");
    object->effects = {
        std::make_shared<PlacedInput>(), std::make_shared<PlacedOutput>(), before, effect, first, disabled};
    // A filter object on a following layer joins the chain.
    auto filterObject = std::make_shared<Edit::Object>();
    filterObject->effects = {second};
    render.objectChain->push_back(filterObject);

    // Two halvings: 8 → 2 wide; the script's placement is read back first.
    EXPECT_EQ(run("obj.ox = 5 obj.effect() out(obj.w, obj.h, obj.ox)", picture()).text, "2,8,5");
    EXPECT_THAT(filtersRun, ElementsAre("first", "second"));

    // Without the image there is nothing to filter.
    filtersRun.clear();
    EXPECT_EQ(run("obj.effect() out('done')").text, "done");
    EXPECT_TRUE(filtersRun.empty());
}

TEST_P(LuaEffect, FilterIsUnsupportedWhateverItIsGiven)
{
    EXPECT_THAT(run("obj.filter()").text, HasSubstr("unsupported"));
    EXPECT_THAT(run("obj.filter('ぼかし', '範囲', 3)", picture()).text, HasSubstr("unsupported"));
}

} // namespace
