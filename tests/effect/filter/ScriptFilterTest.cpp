// スクリプト制御 and the script filters on the recording engine: what the run
// receives and what the chain gets back, the engine lookup, and failures.

#include "effect/filter/ScriptFilter.h"
#include "plugin/script/ScriptService.h"

#include "effect/ScriptTestEngine.h"
#include "support/FilterTest.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Connects a ScriptEdit to a recording engine. Tests write script.text, set the engine's answer
// under that same text, run filterVideo, and then look at the returned image or at the texts the
// engine recorded in order.
class ScriptFilterTest : public TestSupport::FilterTest {
protected:
    ScriptFilterTest()
    {
        engine = std::make_shared<ScriptTest::FakeEngine>();
        // Has to precede createResource, which throws if the service lacks the default engine.
        scripts.registerPlugin(engine);
        edit = std::make_shared<Effect::ScriptEdit>();
        edit->createResource();
    }

    // Never passed to the effect, which finds the service by itself. Declared first, so it is
    // destroyed last, after the effect and the fixture's hold on the engine.
    Plugin::ScriptService scripts;
    std::shared_ptr<ScriptTest::FakeEngine> engine;
    std::shared_ptr<Effect::ScriptEdit> edit;
};

TEST_F(ScriptFilterTest, AnEmptyScriptHandsTheInputBackAndTheTextReachesTheEngineAsUtf8)
{
    Render::RenderObject context;
    auto image = upload(solid(3, 2, {0.5f, 0.25f, 0, 1}));
    Media::ResourceBuffer* original = image.get();
    EXPECT_EQ(edit->filterVideo(context, std::move(image)).get(), original);

    edit->script.text = L"obj.effect() -- 日本語\n";
    EXPECT_EQ(edit->filterVideo(context, upload(solid(1, 1, {1, 1, 1, 1})))->getWidth(), 1u);
    // The leading empty entry shows that an empty script is still run, not skipped. The second
    // shows that a changed text is used without another createResource.
    EXPECT_THAT(engine->texts, ElementsAre("", "obj.effect() -- \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n"));
}

TEST_F(ScriptFilterTest, WhatTheScriptLeavesInTheSlotIsTheResult)
{
    Render::RenderObject context;
    // A cleared object image: nothing drawn for the frame.
    edit->script.text = L"clear";
    // An emptied slot is a valid result: the filter returns null and doesn't fall back to the
    // input.
    engine->answers["clear"].action = [](Plugin::ScriptPluginInstance& run) { run.setObjectBuffer(nullptr); };
    EXPECT_EQ(edit->filterVideo(context, upload(solid(2, 2, {1, 1, 1, 1}))), nullptr);
    // A new image of another size replaces the input.
    edit->script.text = L"grow";
    engine->answers["grow"].imageWidth = 7;
    engine->answers["grow"].imageHeight = 5;
    auto grown = edit->filterVideo(context, upload(solid(2, 2, {1, 1, 1, 1})));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->getWidth(), 7u);
    EXPECT_EQ(grown->getHeight(), 5u);
}

TEST_F(ScriptFilterTest, AFailingRunIsLoggedAndLeavesNoPicture)
{
    TestSupport::LogCapture log;
    Render::RenderObject context;
    edit->script.text = L"bad";
    engine->answers["bad"].fail = true;
    // The engine's failure must not escape as an exception, and the input isn't handed back
    // either.
    EXPECT_EQ(edit->filterVideo(context, upload(solid(2, 2, {1, 1, 1, 1}))), nullptr);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().type, &System::Log::Type::warning);
    EXPECT_EQ(lines.back().function, "Effect::ScriptEdit::filterVideo");
    EXPECT_THAT(lines.back().message, StartsWith("script exception: boom in bad"));
}

// A plain TEST, because the fixture would supply both the service and the default engine.
TEST(ScriptEditEngine, WithoutTheDefaultEngineTheDefinitionCannotBeMadeAndWithoutAServiceNoRunWorks)
{
    TestSupport::LogCapture log;
    {
        // Another engine's name does not stand in for the default one.
        Plugin::ScriptService scripts;
        scripts.registerPlugin(std::make_shared<ScriptTest::FakeEngine>("lua"));
        Effect::ScriptEdit refused;
        const std::string thrown = TestSupport::thrownText([&] { refused.createResource(); });
        EXPECT_THAT(thrown, StartsWith("not found script plugin."));
        EXPECT_THAT(thrown, HasSubstr("luaJIT"));
    }
    Effect::ScriptEdit made;
    // Goes through although no service exists any more; only a service without the default engine
    // makes it throw. The missing service shows up later, as a logged failure of the run.
    made.createResource();
    Render::RenderObject context;
    EXPECT_EQ(made.filterVideo(context, nullptr), nullptr);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_THAT(log.lines().back().message, StartsWith("script exception: not found script plugin."));
}

TEST_F(ScriptFilterTest, AScriptFilterRunsItsDefinitionsBodyAndCopiesShareIt)
{
    Effect::ScriptFilter prototype(L"波");
    prototype.setScriptText({L"波", "obj.ox = 1"}, {}, nullptr, nullptr);
    // The copy never receives a script text of its own, so whatever it runs must come from the
    // prototype.
    auto copy = std::dynamic_pointer_cast<Effect::ScriptFilter>(prototype.create());
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->name, L"波");
    EXPECT_EQ(copy->category, std::wstring(L"アニメーション効果"));
    Render::RenderObject context;
    auto image = upload(solid(2, 2, {1, 1, 1, 1}));
    Media::ResourceBuffer* original = image.get();
    EXPECT_EQ(copy->filterVideo(context, std::move(image)).get(), original);
    // Only the second string reaches the engine, not the name before it. The single entry also
    // shows that making the copy runs nothing.
    EXPECT_THAT(engine->texts, ElementsAre("obj.ox = 1"));
}

} // namespace
