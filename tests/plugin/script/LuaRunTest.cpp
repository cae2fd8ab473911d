// Script runs on the two real Lua engines: loading the runtime library,
// the pool of states and its nesting limit, the restricted state, the
// transfer of parameters and object numbers, the error report, kept
// exceptions, faults inside the protected call and runs on two threads.
// Lua texts are written here; values come back as the text of
// error(..., 0), which the run raises unchanged. Where the real interpreters
// can say what a text means (string escapes, error texts), lua5.1 and luajit
// are asked.

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "effect/filter/ScriptFilter.h"
#include "effect/object/CameraScript.h"
#include "effect/object/ScriptInput.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in a
// test body and before the statement that faults. In a helper it would leave only the helper.
#define SKIP_FAULT_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer handles fault signals itself"
#else
// An expression without effect, so the macro reads as one statement with its semicolon in both
// builds.
#define SKIP_FAULT_UNDER_SANITIZER() (void)0
#endif

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// The text of what the action threw, "" when it ran through.
std::string failureOf(const std::function<void()>& action)
{
    // An exception with an empty text gives the same "" as an action that ran through. Where a
    // script may raise an empty text, the caller has to wrap it in something visible.
    const std::string text = TestSupport::thrownText(action);
    return text == "(nothing thrown)" ? std::string() : text;
}

// A concrete effect with nothing of its own beyond a name and a media kind. create() gives null,
// so a probe can't be duplicated through it.
struct ScriptProbe : Effect::ScriptEffect {
    explicit ScriptProbe(std::uint8_t media = Effect::EffectMedia::Video)
        : ScriptEffect(L"probe", Effect::EffectType::Filter, media)
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// The bytes a real interpreter writes for a Lua program.
std::string runInterpreter(const char* interpreter, const std::string& program)
{
    // Declared before the pipe on purpose of lifetime: locals die in reverse order, so pclose
    // waits for the interpreter to end before the folder with its program goes.
    TestSupport::TempFolder folder;
    const auto file = folder.write("program.lua", program);
    // Standard error joins the output, so a syntax error or a missing interpreter shows up in the
    // compared text instead of as an empty result. The single quotes keep a path with spaces in
    // one piece.
    const std::string command = std::string(interpreter) + " '" + file.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return "<popen failed>";
    std::string output;
    char buffer[4096];
    // Appends by the count read, not as a C string, so zero bytes in the output survive. A count
    // of 0 means end of output or a read error, and both end the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        output.append(buffer, got);
    return output;
}

// The interpreter matching an engine's runtime.
const char* interpreterOf(const std::string& engine)
{
    return engine == "lua" ? "lua5.1" : "luajit";
}

// A Lua long-bracket literal holding text whatever it contains.
std::string longLiteral(const std::string& text)
{
    // The level grows until its closing bracket no longer occurs in the text: "a]]b" holds "]]"
    // but not "]=]", so it becomes [=[ ... ]=]. Lua drops the line break right after the opening
    // bracket, which keeps a line break at the start of the text itself.
    std::string level;
    while (text.find("]" + level + "]") != std::string::npos)
        level += "=";
    return "[" + level + "[\n" + text + "]" + level + "]";
}

// Log types are told apart by the address of their type object, not by a name. The order of the
// log is kept.
std::vector<std::string> scriptLines(const TestSupport::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::script)
            lines.push_back(line.message);
    return lines;
}

// The test parameter is the name of the engine to run on. GoogleTest builds a new fixture for each
// test, so a test starts with its own service, with no runtime library loaded by it and no globals
// from another test.
class LuaRun : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
        scene.setVideoRate(30, 1);
        scene.setFrameSize(640, 360);
        // These numbers come back in the obj fields. Frames 4 to 33 are 30 frames, one second at
        // rate 30; frame 10 is the object's sixth frame counted from 0, and layer index 2 is shown
        // to scripts as layer 3.
        object.start = 4;
        object.end = 33;
        render.scene = &scene;
        render.object = &object;
        render.frame = 10;
        render.time = 10.0;
        render.layerIndex = 2;
        // The script body stays empty because run() hands its text straight to executeEffect. The
        // name matters: the log test expects it as the origin of the script's report.
        effect.setScriptText({L"テスト", ""}, {}, nullptr, GetParam().c_str());
    }

    // The result of the lookup is dereferenced unchecked, so the parameter must be a name
    // registered in SetUp, spelled exactly.
    Plugin::LuaBase& engine() { return static_cast<Plugin::LuaBase&>(*service.findScriptPlugin(GetParam().c_str())); }

    // The text the run raised, "" when it ran through.
    std::string run(const std::string& script, Effect::EffectBase* owner = nullptr)
    {
        // The instance is created outside failureOf, so a failed library load or a refused nesting
        // level escapes run() as an exception; the tests for those wrap the creation themselves.
        // The instance dies on return and gives its state back, which is why consecutive calls see
        // each other's globals.
        auto instance = engine().createEffectInstance(owner ? *owner : effect, &render);
        return failureOf([&] { instance->executeEffect(script); });
    }

    Plugin::ScriptService service;
    Edit::Scene scene{1};
    Edit::Object object;
    Render::RenderObject render;
    ScriptProbe effect;
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaRun, testing::Values("lua", "luaJIT"));

TEST_P(LuaRun, TheFirstRunLoadsTheEnginesOwnLibraryOnce)
{
    const std::wstring soname = GetParam() == "lua" ? L"liblua5.1-c++.so.0" : L"libluajit-5.1.so.2";
    EXPECT_EQ(engine().moduleFile, soname);
    // Registering the engine loads nothing; the library comes in with the first instance. This has
    // to be checked before any run.
    EXPECT_FALSE(engine().module().isModuleLoaded());
    TestSupport::LogCapture log;
    EXPECT_EQ(run("x = 1"), "");
    EXPECT_EQ(run("x = 2"), "");
    EXPECT_TRUE(engine().module().isModuleLoaded());
    // Each comparison adds 0 or 1. Two runs must leave exactly one load line, so the second run
    // reuses the library already in memory.
    int loads = 0;
    for (const auto& line : log.lines())
        loads += line.function == "Plugin::LuaModule::loadModule" &&
                 line.message == "load script module [" + System::toUtf8String(soname) + "]";
    EXPECT_EQ(loads, 1);
    // The runtime really is the one named: only LuaJIT has the jit library.
    EXPECT_EQ(run("error(tostring(jit ~= nil), 0)"), GetParam() == "luaJIT" ? "true" : "false");
}

TEST_P(LuaRun, ALibraryWithoutAFunctionOrNoLibraryFailsEveryRunAndIsTriedAgain)
{
    struct Case {
        std::wstring file;
        const char* call;
        const char* detail;
    };
    // The first file can be opened but lacks a function, the second can't be opened at all. Both
    // go through the same engine, so the second case also needs the first failure to have left the
    // engine unloaded.
    const Case cases[] = {
        {System::toWideString(VOMIRA_TEST_INCOMPLETE_LUA), "GetProcAddress", "lua_call"},
        {L"libvomira-no-such-lua.so.0", "LoadLibrary", "libvomira-no-such-lua.so.0"},
    };
    for (const Case& each : cases) {
        engine().moduleFile = each.file;
        TestSupport::LogCapture log;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string text = failureOf([&] { engine().createEffectInstance(effect, &render); });
            EXPECT_THAT(text, StartsWith(std::string(each.call) + "() failed.")) << attempt;
            EXPECT_THAT(text, HasSubstr(each.detail));
            EXPECT_THAT(text, HasSubstr("Plugin::LuaModule::loadModule"));
            // A library that was opened but is missing a function must not count as loaded, or the
            // second attempt would skip the load. The depth must be 0 again too, since a level
            // kept by each failure would use up the four allowed.
            EXPECT_FALSE(engine().module().isModuleLoaded());
            EXPECT_EQ(engine().getDepth(), 0);
        }
        int loads = 0;
        for (const auto& line : log.lines())
            loads += line.message.rfind("load script module [", 0) == 0;
        EXPECT_EQ(loads, 2) << "each run tries again";
    }
}

TEST_P(LuaRun, PooledStatesNestFourDeepAndKeepTheirGlobals)
{
    {
        // The vector keeps the instances alive together, each holding one level. They are released
        // at the end of the block, and the depth is expected to be 0 right after it.
        std::vector<std::unique_ptr<Plugin::ScriptPluginInstance>> nested;
        for (int depth = 1; depth <= 4; ++depth) {
            nested.push_back(engine().createEffectInstance(effect, &render));
            EXPECT_EQ(engine().getDepth(), depth);
        }
        EXPECT_THAT(failureOf([&] { engine().createEffectInstance(effect, &render); }),
                    StartsWith("lua recursive call limit exceeded."));
        // The refused fifth instance must not have changed the count; otherwise releasing the four
        // would not bring it back to 0.
        EXPECT_EQ(engine().getDepth(), 4);
        // The innermost run works; each depth has its own globals.
        EXPECT_EQ(failureOf([&] { nested.back()->executeEffect("error(tostring(count), 0)"); }), "nil");
        // Besides setting a global at depth 1, this is the starting value for the loop further
        // down, which runs at the same depth. Without it, count + 1 would be arithmetic on nil.
        nested.front()->executeEffect("count = 41");
        EXPECT_EQ(failureOf([&] { nested.front()->executeEffect("error(tostring(count), 0)"); }), "41");
    }
    EXPECT_EQ(engine().getDepth(), 0);

    // Runs at one depth share one state: a counter counts them all, a table
    // keyed by obj.id each object's runs.
    Edit::Object other;
    // count goes from 41 to 44, raised only by the run for the first object. That run also creates
    // the seen table, so it has to come before the run for the other object, which relies on it.
    // Each object ends with 3 runs.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run("count = count + 1; seen = seen or {}; seen[obj.id] = (seen[obj.id] or 0) + 1"), "");
        render.object = &other;
        EXPECT_EQ(run("seen[obj.id] = (seen[obj.id] or 0) + 1"), "");
        render.object = &object;
    }
    // With equal serials both objects would share one entry of seen, which would read 6 instead of
    // 3 and 3.
    EXPECT_NE(object.serial, other.serial);
    EXPECT_EQ(run("error(count .. ' ' .. seen[" + std::to_string(object.serial) + "] .. ' ' .. seen[" +
                  std::to_string(other.serial) + "], 0)"),
              "44 3 3");
}

TEST_P(LuaRun, ARunThatBrokeObjOrPackageMakesLaterRunsFailNotTheProgram)
{
    // The run that removed obj already fails reading it back.
    EXPECT_THAT(run("obj = nil"), StartsWith("obj table not defined"));
    // The state without obj goes back to the pool as it is, so each later run at this depth meets
    // it again. The level is still given back each time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THAT(run("x = 1"), StartsWith("obj table not defined"));
        EXPECT_EQ(engine().getDepth(), 0);
    }
    // A script can't mend the state: obj is looked up before the script's text runs, so this
    // assignment is never reached. Had it run, obj would exist again and the run would pass.
    EXPECT_EQ(run("obj = {}"),
              "obj table not defined\n\n[Place]\n"
              "Plugin::LuaInstance::VariableAccessSection::VariableAccessSection()");

    // A second depth has a state of its own, where "package" is broken.
    auto outer = engine().createEffectInstance(effect, &render);
    // outer holds the broken state of depth 1, so these runs get the one of depth 2. The run that
    // overwrites package passes, because package is needed only while a run is set up; the
    // following runs then index a number.
    EXPECT_EQ(run("package = 1"), "");
    for (int i = 0; i < 2; ++i)
        EXPECT_THAT(run("x = 1"), HasSubstr("attempt to index"));
    // Only outer is left. The failed runs at depth 2 gave their level back.
    EXPECT_EQ(engine().getDepth(), 1);
}

TEST_P(LuaRun, ObjMetatablesThatRaiseFailTheTransferAndTheNextRunStillWorks)
{
    // Lua calls __newindex only for keys the table lacks. obj already has its fields here, so
    // installing the metatable disturbs nothing yet.
    EXPECT_EQ(run("setmetatable(obj, {__newindex = function(t, k) error('refused ' .. k, 0) end})"), "");
    // Assigning nil to existing keys bypasses __newindex and removes them, so from now on writing
    // either field calls the raising function.
    EXPECT_EQ(run("obj.frame = nil; obj.w = nil"), "");
    // Both fields are missing, yet the error names w: it is written before frame, and the first
    // error ends the transfer.
    EXPECT_EQ(run("x = 1"), "refused w");
    EXPECT_EQ(engine().getDepth(), 0);
    // The metatable stays, since the transfer fails before the script that would remove it gets to
    // run. The error is the same as before.
    EXPECT_EQ(run("setmetatable(obj, nil)"), "refused w");
}

TEST_P(LuaRun, TheScriptControlEffectGetsARestrictedStateOfItsOwn)
{
    // This probe differs from the fixture's effect only in its script name, and that name is what
    // selects the restricted state.
    ScriptProbe control;
    control.setScriptText({L"スクリプト制御", ""}, {}, nullptr, GetParam().c_str());
    // Reads as four times nil for the absent libraries, four times function for what remains, and
    // table for obj.
    EXPECT_EQ(run("error(tostring(io) .. tostring(os) .. tostring(package) .. tostring(debug) .. "
                  "type(string.format) .. type(math.floor) .. type(table.insert) .. type(pairs) .. type(obj), 0)",
                  &control),
              "nilnilnilnilfunctionfunctionfunctionfunctiontable");
    // A restricted state is not taken from the pool, so the depth stays 0 while this instance
    // lives, and an ordinary run beside it still has io and os.
    auto restricted = engine().createEffectInstance(control, &render);
    EXPECT_EQ(engine().getDepth(), 0);
    EXPECT_EQ(run("error(type(io) .. type(os.time), 0)"), "tablefunction");
    // Its globals die with it.
    restricted->executeEffect("kept = 1");
    // The state must be gone before the next run, which then gets a new one where kept was never
    // set.
    restricted.reset();
    EXPECT_EQ(run("error(tostring(kept), 0)", &control), "nil");
}

TEST_P(LuaRun, TheScriptControlFilterRunsItsTextInUtf8AndReportsAFailedRun)
{
    Effect::ScriptEdit control;
    control.createResource();
    // The engine is put into the shared resource directly, so createResource has to come first to
    // make that resource.
    control.commonResource->engine = service.findScriptPlugin(GetParam().c_str());
    TestSupport::LogCapture log;
    // The Japanese literal arrives as its UTF-8 bytes, in the restricted state.
    control.script.text =
        L"local s = \"日本\"\n"
        L"if s ~= \"\\230\\151\\165\\230\\156\\172\" then error('bytes ' .. #s) end\n"
        L"if io ~= nil then error('io') end";
    // filterVideo does not throw when the script fails, it logs a warning, so the absence of
    // warnings is the actual check. The escapes in the script spell the UTF-8 bytes of the two
    // characters, 230 151 165 and 230 156 172.
    EXPECT_EQ(control.filterVideo(render, nullptr), nullptr);
    for (const auto& line : log.lines())
        EXPECT_NE(line.type, &System::Log::Type::warning) << line.message;

    control.script.text = L"x = 1\nerror('e')";
    EXPECT_EQ(control.filterVideo(render, nullptr), nullptr);
    const auto lines = log.lines();
    // Stops the test here if nothing was logged, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().type, &System::Log::Type::warning);
    EXPECT_THAT(lines.back().message, StartsWith("script exception: "));
    EXPECT_THAT(lines.back().message, HasSubstr("e"));
    EXPECT_FALSE(scriptLines(log).empty());
}

TEST_P(LuaRun, ParametersReachLuaAsThePreludeWrites)
{
    // The key decides where a value arrives. "@t" becomes the global t, "@local speed" a local of
    // the script's chunk, and a key without @, such as "track0", a field of obj.
    Effect::EffectItem::ItemList& items = effect.items;
    const std::wstring text = L"a\"b\\c\n";
    const std::wstring path = L"/tmp/a \"quoted\"\nname.png";
    effect.parameterMap["@t"] = std::make_unique<Effect::EffectItemText>(items, L"t", text);
    effect.parameterMap["@local speed"] = std::make_unique<Effect::EffectItemNumber>(items, L"speed", 1.5, 0, 10, 0.01);
    // Red 255 with no green or blue arrives as one number: 0xff0000 is 16711680.
    effect.parameterMap["@col"] = std::make_unique<Effect::EffectItemColor>(items, L"col", 0xff, 0, 0);
    auto none = std::make_unique<Effect::EffectItemColor>(items, L"none", 1, 2, 3, Effect::ItemKind::ColorUnset);
    // The unset flag wins over the colour components 1, 2, 3, so the script sees nil rather than a
    // number.
    none->unset = true;
    effect.parameterMap["@none"] = std::move(none);
    auto file = std::make_unique<Effect::EffectItemFile>(items, L"file", L"*.*", L"");
    file->path = path;
    effect.parameterMap["@file"] = std::move(file);
    effect.parameterMap["track0"] = std::make_unique<Effect::EffectItemNumber>(items, L"X", 25, -100, 100, 0.1);
    effect.parameterMap["check0"] = std::make_unique<Effect::EffectItemCheck>(items, L"on", true);

    EXPECT_EQ(run("error(t, 0)"), System::toUtf8String(text));
    EXPECT_EQ(run("error(file, 0)"), System::toUtf8String(path));
    // The prelude writes six decimals, but Lua's own number formatting drops the zeros, so
    // 1.500000 reads back as 1.5.
    EXPECT_EQ(run("error(speed .. ' ' .. col .. ' ' .. tostring(none), 0)"), "1.5 16711680 nil");
    EXPECT_EQ(run("error(obj.track0 .. ' ' .. tostring(obj.check0) .. ' ' .. tostring(track0), 0)"), "25 true nil");
    // The prelude's own text, locale-free, and a local that a later run
    // does not see.
    const std::string& prelude = Plugin::LuaInstance::prelude();
    EXPECT_THAT(prelude, HasSubstr("t=\"a\\\"b\\\\c\\n\";"));
    EXPECT_THAT(prelude, HasSubstr("local speed=1.500000;"));
    EXPECT_THAT(prelude, HasSubstr("col=16711680.000000;"));
    EXPECT_THAT(prelude, HasSubstr("none=nil;"));
    // The prelude shares a chunk with the script, or its locals would not be visible there. A line
    // break in it would shift the line numbers in error messages.
    EXPECT_EQ(prelude.find('\n'), std::string::npos);
    // Written the same under a locale whose decimal mark is a comma.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Runs only where the system has this locale; setlocale returns null otherwise. The
        // failure is kept as text, so an exception can't jump over the line that restores the
        // locale, which applies to the whole process.
        const std::string german =
            failureOf([&] { engine().createEffectInstance(effect, &render)->executeEffect(""); });
        std::setlocale(LC_NUMERIC, "C");
        EXPECT_EQ(german, "");
        EXPECT_THAT(Plugin::LuaInstance::prelude(), HasSubstr("local speed=1.500000;"));
    }
    // The map owns the items and the list was handed to them when they were made, so both are
    // emptied together before another run.
    effect.parameterMap.clear();
    items.clear();
    // speed was a local of the earlier chunks, so nothing of it is left in the pooled state. A
    // parameter written as a global would still be there.
    EXPECT_EQ(run("error(tostring(speed), 0)"), "nil");
}

// A string parameter is stored in the project file: whatever it holds, the
// script gets that text, and a quote inside it never ends the literal.
TEST_P(LuaRun, AStringParameterArrivesAsItsStoredTextAndNeverRunsAsCode)
{
    TestSupport::TempFolder folder;
    const auto marker = folder.path() / "ran";
    // If the quote were not escaped, the prelude would read s=""..io.open(...):close().."" and
    // create the marker file while it runs. The file's absence shows that the text stayed inside
    // its literal.
    const std::string injection = "\"..io.open('" + marker.string() + "', 'w'):close()..\"";
    const std::string texts[] = {
        "say \"hi\"",
        "ends in a backslash\\",
        "two\\\\ and \\\"",
        "line\r\nbreaks\nand\rreturns",
        "\\n stays a backslash and n",
        "日本語",
        injection,
        "",
    };
    Effect::EffectItem::ItemList& items = effect.items;
    for (const std::string& given : texts) {
        SCOPED_TRACE(given);
        effect.parameterMap.clear();
        items.clear();
        auto item = std::make_unique<Effect::EffectItemString>(items, L"s", System::toWideString(given));
        // What the item stores (its one-line field has no line breaks).
        const std::string text = System::toUtf8String(item->text);
        // item is null after the move, so the stored text has to be copied before this line.
        effect.parameterMap["@s"] = std::move(item);
        EXPECT_EQ(run("error(s, 0)"), text);
        EXPECT_EQ(Plugin::LuaInstance::prelude().find('\n'), std::string::npos);
        // As a local of the chunk too.
        effect.parameterMap.clear();
        items.clear();
        // Built from the stored text rather than the given one, so the expected value holds
        // without knowing what the item strips.
        effect.parameterMap["@local s"] =
            std::make_unique<Effect::EffectItemString>(items, L"s", System::toWideString(text));
        // The brackets matter for the empty text. Raising "" looks like no error at all in the
        // result of run(), while "[]" proves that s arrived.
        EXPECT_EQ(run("error('[' .. s .. ']', 0)"), "[" + text + "]");
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    // A zero inside the text does not end the loaded chunk.
    effect.parameterMap.clear();
    items.clear();
    // The explicit length 11 counts the zero byte: 4 + 1 + 6. Without it the string would end
    // after "zero".
    effect.parameterMap["@s"] =
        std::make_unique<Effect::EffectItemString>(items, L"s", System::toWideString(std::string("zero\0inside", 11)));
    // The comparison happens inside Lua, and a mismatch raises the length that arrived. A text cut
    // at the zero would show 4.
    EXPECT_EQ(run("if s ~= 'zero\\0inside' then error(#s, 0) end"), "");
    // The prelude's literal means the same text to the real interpreter.
    effect.parameterMap.clear();
    items.clear();
    effect.parameterMap["@s"] =
        std::make_unique<Effect::EffectItemString>(items, L"s", System::toWideString(injection));
    // Run only for its side effect: prelude() afterwards holds the literal for this parameter.
    EXPECT_EQ(run(""), "");
    EXPECT_EQ(runInterpreter(interpreterOf(GetParam()), Plugin::LuaInstance::prelude() + " io.write(s)"), injection);
    EXPECT_FALSE(std::filesystem::exists(marker));
    effect.parameterMap.clear();
    items.clear();
}

TEST_P(LuaRun, QuotedTextsReadBackAsTheOriginalBytesInTheRealInterpreter)
{
    const std::string texts[] = {"a\"b\\c\n", "tab\there\r\nCR\rend", "日本語 \"\\\\\" ]]", "\\n is no line break"};
    // Each literal is followed by '|' and a comma, so the argument list needs the closing '' to be
    // valid Lua. The bars keep neighbouring texts apart in the output.
    std::string program = "io.write(";
    for (const std::string& text : texts)
        program += Plugin::LuaInstance::quoteLuaString(text, false) + ", '|', ";
    program += "'')";
    std::string expected;
    for (const std::string& text : texts)
        expected += text + "|";
    EXPECT_EQ(runInterpreter(interpreterOf(GetParam()), program), expected);
    // Text items fold every line break to \n.
    EXPECT_EQ(runInterpreter(interpreterOf(GetParam()),
                             "io.write(" + Plugin::LuaInstance::quoteLuaString("a\r\nb\rc\nd", true) + ")"),
              "a\nb\nc\nd");
}

TEST_P(LuaRun, AFailedRunLogsTheMessageWithTheLinesAroundIt)
{
    // An empty report stands for a message that depends on the engine; there only the excerpt is
    // checked.
    struct Case {
        std::string script;
        std::string report;
    };
    const Case cases[] = {
        {"x=1\ny=2\nerror('boom')\nz=4", "boom\r\n> y=2\r\n> error('boom')\r\n> z=4"},
        {"error('first')\nb=2\nc=3\nd=4", "first\r\n> error('first')\r\n> b=2\r\n> c=3"},
        {"a=1\r\nb=2\r\nc=3\r\nerror('last')", "last\r\n> c=3\r\n> error('last')"},
        {"a=1\rb=2\rerror('cr')", "cr\r\n> b=2\r\n> error('cr')"},
        {"x = = 1", ""},
        {"error({})", "(error object is not a string)"},
        {"error('plain', 0)", "plain"},
    };
    for (const Case& each : cases) {
        TestSupport::LogCapture log;
        const std::string raised = run(each.script);
        const auto lines = scriptLines(log);
        // Exactly one report per failed run, and the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u) << each.script;
        if (each.report.empty())
            EXPECT_THAT(lines[0], HasSubstr("\r\n> x = = 1")) << each.script;
        else
            EXPECT_EQ(lines[0], each.report) << each.script;
        // The report is logged under the script's name from SetUp, not under a C++ function name.
        bool named = false;
        for (const auto& line : log.lines())
            named |= line.type == &System::Log::Type::script && line.function == "テスト";
        EXPECT_TRUE(named);
        // The raised text is what the real interpreter says for the same
        // text loaded and called.
        const std::string oracle =
            runInterpreter(interpreterOf(GetParam()),
                           "local f, e = loadstring(" + longLiteral(each.script) +
                               ")\nif not f then io.write(e) else local ok, m = pcall(f)\n"
                               "io.write(type(m) == 'string' and m or '(error object is not a string)') end");
        // Lua folds CR and CRLF inside a long bracket to \n, so the interpreter gets the same
        // lines but not always the same bytes. The messages still agree, since they hold only the
        // first line and a line number.
        EXPECT_EQ(raised, oracle) << each.script;
    }
}

TEST_P(LuaRun, AChunkNameCutInsideACharacterIsRaisedWithAReplacementCharacter)
{
    // A long first line of three-byte characters: the engine shortens it
    // for the chunk name, maybe inside a character.
    std::string line;
    // 40 characters of 3 bytes make 120 bytes, more than fits into the shortened chunk name.
    for (int i = 0; i < 40; ++i)
        line += "あ";
    const std::string script = "-- " + line + "\nerror('ここ')";
    const std::string raised = run(script);
    const std::string oracle = runInterpreter(interpreterOf(GetParam()), "local f = loadstring(" + longLiteral(script) +
                                                                             ")\nlocal ok, m = pcall(f)\nio.write(m)");
    std::wstring wide = System::toWideString(raised);
    // Only the name is shortened; the line number and the message after it must come through
    // whole.
    EXPECT_THAT(raised, HasSubstr(":2: ここ"));
    // Built one character at a time so that the replacement characters can be left out. What
    // remains is the valid text, comparable with the interpreter's output treated the same way.
    std::string withoutReplacement;
    for (wchar_t c : wide)
        if (c != 0xFFFD)
            withoutReplacement += System::toUtf8String(std::wstring(1, c));
    // The oracle's bytes minus any cut character are ours minus U+FFFD.
    std::string oracleValid;
    const std::wstring oracleWide = System::toWideString(oracle);
    for (wchar_t c : oracleWide)
        if (c != 0xFFFD)
            oracleValid += System::toUtf8String(std::wstring(1, c));
    EXPECT_EQ(withoutReplacement, oracleValid);
    // Decoding and encoding again changes the bytes only if they were not valid UTF-8, which here
    // means a character was cut. Whether that happens depends on the engine, so the next check
    // accepts either case but demands that both sides agree.
    const bool oracleCut = System::toUtf8String(oracleWide) != oracle;
    EXPECT_EQ(wide.find(L'\xFFFD') != std::wstring::npos, oracleCut);
}

TEST_P(LuaRun, ObjCarriesTheObjectsTimeAndPlacement)
{
    // An audio effect gets the fields up to "layer" and gives nothing back
    // (first: obj keeps the fields of earlier runs of its state).
    ScriptProbe audio(Effect::EffectMedia::Audio);
    audio.setScriptText({L"audio", ""}, {}, nullptr, GetParam().c_str());
    EXPECT_EQ(run("error(obj.layer .. tostring(obj.x) .. tostring(obj.zoom), 0)", &audio), "3nilnil");
    // The script may set the field, but for an audio effect the value is not carried back to the
    // render object.
    EXPECT_EQ(run("obj.ox = 1", &audio), "");
    EXPECT_FLOAT_EQ(render.positionX, 0.0f);

    render.characterIndex = 2;
    render.characterCount = 5;
    // With frame 10 and start 4, obj.frame is 6 and obj.time 6 / 30 = 0.2. The total is 33 - 4 + 1
    // = 30 frames, one second. index and num are the character values set above, and w is 0 as the
    // run has no image.
    EXPECT_EQ(run("error(obj.frame .. ' ' .. obj.time .. ' ' .. obj.totalframe .. ' ' .. obj.totaltime .. ' ' .. "
                  "obj.framerate .. ' ' .. obj.index .. ' ' .. obj.num .. ' ' .. obj.layer .. ' ' .. "
                  "obj.screen_w .. 'x' .. obj.screen_h .. ' ' .. obj.w, 0)"),
              "6 0.2 30 1 30 2 5 3 640x360 0");
    EXPECT_EQ(run("error(tostring(obj.id == " + std::to_string(object.serial) + "), 0)"), "true");

    // Scale 2 in x and half of that in y reads as zoom 2 with aspect -0.5. The position appears in
    // ox, while x stays 0.
    render.scaleX = 2.0f;
    render.positionX = 5.0f;
    render.alpha = 0.5f;
    EXPECT_EQ(run("error(obj.zoom .. ' ' .. obj.aspect .. ' ' .. obj.ox .. ' ' .. obj.x .. ' ' .. obj.alpha, 0)"),
              "2 -0.5 5 0 0.5");
    // Zoom falls from 2 to 1 with the aspect kept at -0.5, so x scales to 1 and y to 0.5, and z is
    // expected at 0.5 as well. The position follows ox; the 99 written to x leaves it alone.
    EXPECT_EQ(run("obj.zoom = 1; obj.ox = 7; obj.rz = 30; obj.x = 99"), "");
    EXPECT_FLOAT_EQ(render.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(render.scaleY, 0.5f);
    EXPECT_FLOAT_EQ(render.scaleZ, 0.5f);
    EXPECT_FLOAT_EQ(render.positionX, 7.0f);
    EXPECT_FLOAT_EQ(render.rotationZ, 30.0f);
    // A failing run reads nothing back.
    EXPECT_EQ(run("obj.ox = 1; error('no', 0)"), "no");
    // Still 7 from the run before: the script had set ox to 1, but its error came before anything
    // was read back.
    EXPECT_FLOAT_EQ(render.positionX, 7.0f);
}

TEST_P(LuaRun, MovementScriptsGiveTheirFirstReturnValue)
{
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    Effect::SectionPosition position;
    struct Case {
        const char* script;
        double value;
    };
    // A numeric string counts as its number. nil, no return value and other text give 0, and
    // values after the first are ignored.
    const Case cases[] = {
        {"return \"12\"", 12}, {"return nil", 0}, {"x = 1", 0}, {"return 2.5, 7", 2.5}, {"return 'text'", 0}};
    for (const Case& each : cases) {
        Effect::ScriptMovement movement(L"move", each.script);
        movement.engineName = GetParam();
        EXPECT_DOUBLE_EQ(movement.getValue(item, position, render), each.value) << each.script;
    }
    // A movement run is no effect run.
    Effect::ScriptMovement drawing(L"draw", "local ok = pcall(obj.draw); return 1");
    drawing.engineName = GetParam();
    TestSupport::LogCapture log;
    // The script would return 1 if pcall had swallowed the exception. 0 shows that the run failed
    // and getValue fell back instead of throwing.
    EXPECT_EQ(drawing.getValue(item, position, render), 0.0);
    bool warned = false;
    for (const auto& line : log.lines())
        warned |= line.type == &System::Log::Type::warning &&
                  line.message.rfind("script exception: not effect script.", 0) == 0;
    EXPECT_TRUE(warned);
    EXPECT_EQ(engine().getDepth(), 0);
}

TEST_P(LuaRun, AFunctionsOwnExceptionFailsTheRunEvenInsidePcall)
{
    // obj.getpoint needs a movement run.
    EXPECT_THAT(run("local ok, e = pcall(obj.getpoint, 'num')"), StartsWith("not movement script."));
    // Without pcall the message is the same, so the script's attempt to catch it makes no
    // difference.
    EXPECT_THAT(run("obj.getpoint('num')"), StartsWith("not movement script."));
    // A Lua error raised by a function, unlike its own exception, may be
    // caught by the script.
    EXPECT_EQ(run("local ok, e = pcall(obj.filter); error(e, 0)"), "unsupported");
}

TEST_P(LuaRun, AFaultInsideANativeModuleEndsTheRunAndTheNextRunWorks)
{
    SKIP_FAULT_UNDER_SANITIZER();
    // The second argument is the script's folder, and it becomes the whole search path for native
    // modules. That is how require finds the faulting one below.
    effect.setScriptText({L"fault", ""}, System::toWideString(VOMIRA_TEST_LUA_MODULES), nullptr, GetParam().c_str());
    EXPECT_EQ(run("error(package.cpath, 0)"), std::string(VOMIRA_TEST_LUA_MODULES) + "/?.so");
    // Marks the current state, so that the check after the fault can tell whether a run got this
    // state or a new one.
    EXPECT_EQ(run("answer = 42"), "");
    // The fault arrives as an ordinary exception whose text names the protected call and the
    // method that made it.
    const std::string text = run("require('faulting')");
    EXPECT_THAT(text, HasSubstr("lua.pcall"));
    EXPECT_THAT(text, HasSubstr("Plugin::LuaInstance::executeEffect"));
    EXPECT_EQ(engine().getDepth(), 0);
    // The faulted state is abandoned: a new one takes its depth.
    EXPECT_EQ(run("error(tostring(answer), 0)"), "nil");
    // The replacement state can be written and read like any other, not merely created.
    EXPECT_EQ(run("answer = 43; error(tostring(answer), 0)"), "43");
}

TEST_P(LuaRun, ScriptObjectsAndCamerasLogAFailedRunAndGoOn)
{
    Effect::ScriptInput input(L"input");
    input.setScriptText({L"入力", "x = 1\nerror('e')"}, {}, nullptr, GetParam().c_str());
    Effect::CameraScript camera(L"camera");
    camera.setScriptText({L"カメラ", "error('e')"}, {}, nullptr, GetParam().c_str());
    TestSupport::LogCapture log;
    // The script raises, yet the call returns null and throws nothing. The camera's call below
    // must return as well, or the test would end there.
    EXPECT_EQ(input.inputVideo(render), nullptr);
    camera.prepareVideo(render);
    // Collected in log order, because each failure must give the script's report first and the
    // caller's warning second. Other log types are left out, as loading the library writes a line
    // too.
    std::vector<std::pair<std::string, std::string>> logged;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::script || line.type == &System::Log::Type::warning)
            logged.emplace_back(line.function, line.message);
    // The report carries the bare message with its excerpt, while the warning keeps the chunk name
    // and line that Lua put before it.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"入力", "e\r\n> x = 1\r\n> error('e')"},
        {"Effect::ScriptInput::inputVideo", "script exception: [string \"x = 1...\"]:2: e"},
        {"カメラ", "e\r\n> error('e')"},
        {"Effect::CameraScript::preInputVideo", "script exception: [string \"error('e')\"]:1: e"},
    };
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(engine().getDepth(), 0);
}

TEST(ScriptNumberItems, ANameFindsATrackOrALocalNumberParameter)
{
    ScriptProbe effect;
    auto& items = effect.items;
    auto track = std::make_unique<Effect::EffectItemNumber>(items, L"X", 1, 0, 10, 1);
    auto size = std::make_unique<Effect::EffectItemNumber>(items, L"size", 2, 0, 10, 1);
    // Taken before the moves below, which leave the unique_ptrs null. The items stay at the same
    // address inside the map.
    Effect::EffectItemNumber* trackItem = track.get();
    Effect::EffectItemNumber* sizeItem = size.get();
    effect.parameterMap["track0"] = std::move(track);
    effect.parameterMap["@local size"] = std::move(size);
    effect.parameterMap["@local name"] = std::make_unique<Effect::EffectItemText>(items, L"name", L"");
    // Competes with track0 for the name "0". The lookup below must return the track.
    effect.parameterMap["@local 0"] = std::make_unique<Effect::EffectItemNumber>(items, L"0", 3, 0, 10, 1);
    // No render object is needed, as only the effect's parameters are searched.
    Plugin::ScriptPluginInstance run(&effect, nullptr);
    EXPECT_EQ(run.findNumberItem("0"), trackItem);
    EXPECT_EQ(run.findNumberItem("size"), sizeItem);
    EXPECT_EQ(run.findNumberItem("name"), nullptr) << "not a number";
    EXPECT_EQ(run.findNumberItem("1"), nullptr);
    // A name is given without its prefix, so the full key of the track finds nothing.
    EXPECT_EQ(run.findNumberItem("track0"), nullptr);
    EXPECT_EQ(run.findNumberItem(""), nullptr);
}

TEST(LuaRunThreads, TwoEnginesOnTwoThreadsSeeOnlyTheirOwnObj)
{
    // The service is the one object both threads share on purpose; scene, object, render object
    // and effect are made inside each thread.
    Plugin::ScriptService service;
    service.registerPlugin<Plugin::LuaScript>();
    service.registerPlugin<Plugin::LuaJitScript>();
    std::atomic<int> failures{0};
    std::atomic<int> runs{0};
    const auto work = [&](const char* engineName, std::int32_t layer) {
        Edit::Scene scene{1};
        Edit::Object object;
        object.end = 100;
        Render::RenderObject render;
        render.scene = &scene;
        render.object = &object;
        render.layerIndex = layer;
        ScriptProbe effect;
        effect.setScriptText({L"thread", ""}, {}, nullptr, engineName);
        // Layer index 0 must read as obj.layer 1 and index 6 as 7. A run that saw the other
        // thread's obj would find the wrong number and raise.
        const std::string script =
            "n = (n or 0) + 1; if obj.layer ~= " + std::to_string(layer + 1) + " then error('crossed') end";
        for (int i = 0; i < 1000; ++i) {
            // An exception leaving a thread's function ends the whole program, so failures are
            // counted here and checked after the threads have ended.
            try {
                auto instance = effect.makeRunInstance(&render);
                instance->executeEffect(script);
                // Reached only when the script ran through, so the expected 2000 is two threads
                // times 1000 runs without one failure.
                ++runs;
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread first(work, "lua", 0);
    std::thread second(work, "luaJIT", 6);
    // Both threads use the service and the counters by reference, so they must have ended before
    // the counts are read and before these locals go.
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(runs.load(), 2000);
}

} // namespace
