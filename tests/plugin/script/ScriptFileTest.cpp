// Script files and their header lines: the reader's sections, names, line
// ends and legacy (CP932) decoding, the items each directive makes, the
// failures that cost one script only, and what the items hand to Lua on
// both real engines. Legacy files are written by Python's cp932 codec and
// "%1.2f" is checked against Python's formatting.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptFileParser.h"
#include "effect/filter/ScriptFilter.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::ScriptFileParser;
using testing::HasSubstr;
using testing::StartsWith;

// What a command line printed on its standard output.
std::string commandOutput(const std::string& command)
{
    // pclose is the deleter, so leaving the function closes the pipe and waits for the command.
    // Its exit status is dropped, so callers have to tell success from the printed text. Standard
    // error isn't captured.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return "<popen failed>";
    std::string output;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop. Appending by count rather
    // than as a C string keeps a short last block exact and needs no terminator in the buffer.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        output.append(buffer, got);
    return output;
}

// The messages of captured warnings logged under exactly this function name, in log order. The
// type is matched by address against the one warning object, not by its content.
std::vector<std::string> warnings(const TestSupport::LogCapture& log, const std::string& function)
{
    std::vector<std::string> found;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning && line.function == function)
            found.push_back(line.message);
    return found;
}

// One text is read under different file names and flags, so each difference in the result comes
// from the name or the flag alone.
TEST(ScriptFileReader, SectionsNameScriptsAndKeepTheirLineEnds)
{
    TestSupport::TempFolder folder;
    // The text mixes all three line ends. The lone \r after C ends its line too, which puts the
    // next "@" at the start of a line and makes it a section mark. The blanks around Ripple are
    // trimmed from its name, while the bodies keep their bytes, as in "A\r\nB\n".
    const std::string text = "before\n@Wave\r\nA\r\nB\n@ Ripple \nC\r@\nD\n";
    struct Case {
        const char* file;
        // With this set, a file without a leading "@" is still split into sections, and the names
        // get no "@file" suffix. Without it, the leading "@" of the file name asks for the split,
        // and the rest of the stem becomes the suffix: Wave in @Effects.anm2 is "Wave@Effects".
        bool combined;
        std::vector<std::pair<std::wstring, std::string>> scripts;
    };
    const Case cases[] = {
        // The bare "@" section (D) is dropped; text before the first "@"
        // line belongs to no script.
        {"@Effects.anm2", false, {{L"Wave@Effects", "A\r\nB\n"}, {L"Ripple@Effects", "C\r"}}},
        {"script.anm2", true, {{L"Wave", "A\r\nB\n"}, {L"Ripple", "C\r"}}},
        // A plain name: one script, the whole text.
        {"Wave.anm2", false, {{L"Wave", text}}},
    };
    for (const Case& each : cases) {
        const auto path = folder.write(each.file, text);
        const auto scripts = ScriptFileParser::loadScriptFile(path.wstring(), false, each.combined);
        std::vector<std::pair<std::wstring, std::string>> got;
        for (const auto& script : scripts)
            got.emplace_back(script.name, script.text);
        EXPECT_EQ(got, each.scripts) << each.file;
    }
    // A last section runs to the end of the file without a line end.
    const auto tail = folder.write("@Tail.obj2", "@Only\nx = 1");
    const auto scripts = ScriptFileParser::loadScriptFile(tail.wstring(), false, false);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].name, L"Only@Tail");
    EXPECT_EQ(scripts[0].text, "x = 1");
}

TEST(ScriptFileReader, AnUnreadableFileIsLoggedAndGivesNoScript)
{
    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    // Two ways to fail: a path that doesn't exist, and a folder that bears a script's extension.
    // Neither may throw; each gives an empty list.
    for (const auto& path : {folder.path() / "missing.anm2", folder.makeFolder("folder.anm2")}) {
        // Clearing here makes the count below cover this path only; otherwise the second pass
        // would also see the first one's warning.
        log.clear();
        EXPECT_TRUE(ScriptFileParser::loadScriptFile(path.wstring(), false, false).empty());
        const auto lines = warnings(log, "Effect::ScriptFileParser::loadScriptFile");
        // This must stop the test on failure, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << path;
        EXPECT_THAT(lines[0], StartsWith("script file load faild.\n"));
    }
}

// A script service with both real engines, a filter script prototype made
// from a header, and a render context to run it in.
class ScriptHeader : public testing::Test {
protected:
    // Both engines are registered before any header is parsed, because header parsing looks
    // engines up by name. The frame, 5, lies inside the object's range of 0 to 29. The render
    // context holds plain pointers to the scene and object members, which therefore have to
    // outlive its use.
    ScriptHeader()
    {
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
        scene.setVideoRate(30, 1);
        scene.setFrameSize(640, 360);
        object.start = 0;
        object.end = 29;
        render.scene = &scene;
        render.object = &object;
        render.frame = 5;
        render.time = 5.0;
    }

    // Each call replaces the prototype, so tests that parse in a loop start without items from the
    // last pass. References got from item() belong to the earlier prototype and must not be used
    // after another parse.
    Effect::ScriptFilter& parse(const std::string& text, const char* defaultEngine = nullptr)
    {
        prototype = std::make_shared<Effect::ScriptFilter>(L"");
        prototype->createResource();
        prototype->setScriptText({L"header", text}, L"", nullptr, defaultEngine);
        return *prototype;
    }
    // Finds an item by its full key: a numbered directive is stored as "track0", a named one such
    // as "--track@speed" as "@local speed". A missing key throws with its name, so the test fails
    // there instead of following a bad iterator.
    Effect::EffectItem& item(const std::string& key)
    {
        const auto found = prototype->parameterMap.find(key);
        if (found == prototype->parameterMap.end())
            throw std::runtime_error("no parameter " + key);
        return *found->second;
    }
    // The text the script raised through error(…, 0) on its engine, "" when
    // it ran through.
    std::string run(Effect::ScriptEffect& effect)
    {
        // The error call is how a script hands its results back to the test. Its level of 0 stops
        // Lua from putting the chunk name and line in front, so the text can be compared whole.
        auto instance = effect.makeRunInstance(&render);
        const std::string text = TestSupport::thrownText([&] { instance->executeEffect(effect.commonResource->text); });
        return text == "(nothing thrown)" ? std::string() : text;
    }

    // Members are destroyed in reverse order, so the prototype goes first and the service with its
    // engines last. Keep the service declared above whatever uses its engines.
    Plugin::ScriptService service;
    Edit::Scene scene{1};
    Edit::Object object;
    Render::RenderObject render;
    std::shared_ptr<Effect::ScriptFilter> prototype;
};

TEST_F(ScriptHeader, NumberDirectivesTakeLimitsDefaultAndStep)
{
    struct Case {
        const char* line;
        const char* key;
        const wchar_t* label;
        // The limits and the default are stored as whole numbers, scaled by the denominator. With
        // a step of 0.01 the denominator is 100, so -5, 5 and 2.5 become -500, 500 and 250.
        std::int32_t minValue, maxValue, defaultValue, denominator;
    };
    const Case cases[] = {
        // No step: 0.1 (as a float), ten stored units per unit.
        {"--track0:Size,0,500,100", "track0", L"Size", 0, 5000, 1000, 10},
        {"--track@speed:Speed,0,10,1,1", "@local speed", L"Speed", 0, 10, 1, 1},
        {"--track1:  Gap , -5 ,5, 2.5,0.01", "track1", L"Gap", -500, 500, 250, 100},
        // A step of 0, below 0, NaN or above 2 stores whole units.
        {"--track0:X,0,10,5,0", "track0", L"X", 0, 10, 5, 1},
        {"--track0:X,0,10,5,-1", "track0", L"X", 0, 10, 5, 1},
        {"--track0:X,0,10,5,nan", "track0", L"X", 0, 10, 5, 1},
        {"--track0:X,0,10,5,3", "track0", L"X", 0, 10, 5, 1},
        // Empty numbers are 0; NaN ones store 0.
        {"--track2:E,,,", "track2", L"E", 0, 0, 0, 10},
        {"--track2:N,nan,10,nan,1", "track2", L"N", 0, 10, 0, 1},
    };
    for (const Case& each : cases) {
        parse(each.line);
        // A single entry shows that the directive made its own item and that nothing was left over
        // from the case before.
        ASSERT_EQ(prototype->parameterMap.size(), 1u) << each.line;
        const auto& number = item(each.key).to<Effect::EffectItemNumber>();
        EXPECT_EQ(number.kind, Effect::ItemKind::Number) << each.line;
        EXPECT_EQ(number.name, each.label) << each.line;
        EXPECT_EQ(number.minValue, each.minValue) << each.line;
        EXPECT_EQ(number.maxValue, each.maxValue) << each.line;
        EXPECT_EQ(number.defaultValue, each.defaultValue) << each.line;
        EXPECT_EQ(number.denominator, each.denominator) << each.line;
    }
}

TEST_F(ScriptHeader, OtherDirectivesMakeTheirItemsUnderTheirKeys)
{
    // "\\n" in the text directive reaches the parser as a backslash and an n, not as a line end,
    // so the directive stays on one line; the parser turns it into a real line end. Its value
    // stops at the semicolon, which drops "rest".
    parse(
        "--check0:On,1\n"
        "--check@off:Off,\n"
        "--color:0xff0000\n"
        "--color@tint:Tint,nil\n"
        "--color@blue:Blue,0000ff\n"
        "--file:\n"
        "--file@img:Image\n"
        "--value@table:T,{1,2,3}\n"
        "--value@word:W,\"abc\"\n"
        "--value@ten:N,10\n"
        "--text@t:Words,one\\ntwo;rest\n"
        "--select@mode:Mode=2,A=1,B=2,C=3\n"
        "--select@other:Mode=5,A=1,B=2,C=3\n"
        "--select@plain:Plain,X=4,broken,Y=5\n"
        "--select@none:Empty=7\n");
    EXPECT_TRUE(item("check0").to<Effect::EffectItemCheck>().value);
    EXPECT_EQ(item("check0").name, L"On");
    EXPECT_FALSE(item("@local off").to<Effect::EffectItemCheck>().value);

    const auto& red = item("@local color").to<Effect::EffectItemColor>();
    EXPECT_EQ(red.kind, Effect::ItemKind::Color);
    EXPECT_EQ(red.name, L"色");
    EXPECT_EQ(std::vector<int>({red.red, red.green, red.blue}), std::vector<int>({255, 0, 0}));
    const auto& tint = item("@local tint").to<Effect::EffectItemColor>();
    // A colour of nil gives a kind of its own as well as the unset flag, so code that switches on
    // the kind has to handle both colour kinds.
    EXPECT_EQ(tint.kind, Effect::ItemKind::ColorUnset);
    EXPECT_EQ(tint.name, L"Tint");
    EXPECT_TRUE(tint.unset);
    // The digits are read as hexadecimal even without 0x: 0000ff gives blue 255.
    EXPECT_EQ(item("@local blue").to<Effect::EffectItemColor>().blue, 255);

    const auto& file = item("@local file").to<Effect::EffectItemFile>();
    EXPECT_EQ(file.kind, Effect::ItemKind::File);
    EXPECT_EQ(file.name, L"ファイル");
    EXPECT_EQ(std::wstring(file.filter), L"AllFile (*.*)");
    // The filter is a run of strings, each ended by a null. "AllFile (*.*)" has 13 characters and
    // its null makes 14, so the pattern starts at offset 14.
    EXPECT_EQ(std::wstring(file.filter + 14), L"*.*");
    EXPECT_EQ(file.path, L"");
    EXPECT_EQ(item("@local img").name, L"Image");

    // The form of the value picks the kind: braces make a table, quotes a string, and anything
    // else is kept raw. The braces or quotes are stripped from the stored text.
    const std::pair<const char*, std::pair<std::uint8_t, std::wstring>> values[] = {
        {"@local table", {Effect::ItemKind::ScriptTable, L"1,2,3"}},
        {"@local word", {Effect::ItemKind::String, L"abc"}},
        {"@local ten", {Effect::ItemKind::ScriptRaw, L"10"}},
    };
    for (const auto& [key, expected] : values) {
        EXPECT_EQ(item(key).kind, expected.first) << key;
        EXPECT_EQ(item(key).to<Effect::EffectItemString>().text, expected.second) << key;
    }
    EXPECT_EQ(item("@local t").to<Effect::EffectItemText>().text, L"one\ntwo");

    // Mode=2 names a listed value and keeps it. Mode=5 isn't in the list, so the first entry's
    // value, 1, is taken. Plain gives no default and also starts at its first entry, 4. Empty has
    // no entries to check against and keeps 7.
    const std::pair<const char*, std::int32_t> selects[] = {
        {"@local mode", 2}, {"@local other", 1}, {"@local plain", 4}, {"@local none", 7}};
    for (const auto& [key, value] : selects)
        EXPECT_EQ(item(key).to<Effect::EffectItemSelect>().value, value) << key;
    const auto& mode = item("@local mode").to<Effect::EffectItemSelect>();
    EXPECT_EQ(mode.name, L"Mode");
    EXPECT_EQ(mode.list->names.size(), 3u);
    EXPECT_EQ(std::wstring(mode.list->getName(3)), L"C");
    // The list ends at the first entry that is not name=value.
    const auto& plain = item("@local plain").to<Effect::EffectItemSelect>();
    EXPECT_EQ(plain.name, L"Plain");
    // Parsing stops at "broken", so the valid Y=5 behind it is lost as well and only X remains.
    EXPECT_EQ(plain.list->names.size(), 1u);

    // Items stand in the item list in directive order.
    ASSERT_EQ(prototype->items.size(), 15u);
    EXPECT_EQ(prototype->items.front()->name, L"On");
    EXPECT_EQ(prototype->items.back()->name, L"Empty");
    EXPECT_EQ(prototype->commonResource->parameterOrder.size(), 15u);
    EXPECT_EQ(prototype->commonResource->parameterOrder[2].first, "@local color");
}

TEST_F(ScriptHeader, TheWholeTextIsScannedButBlockCommentsAreNot)
{
    // Starts with another text, so the later check proves that the label directive wrote through
    // the pointer.
    std::wstring label = L"before";
    prototype = std::make_shared<Effect::ScriptFilter>(L"");
    prototype->createResource();
    // The first track0 sits in a block comment. Since the first item of a key wins, it would hide
    // "Last" if it were scanned. The track1 directive follows the closing brackets on the same
    // line and is skipped too. The label line ends in a lone \r, and the last directive has no
    // line end at all.
    prototype->setScriptText({L"scan",
                              "--[[\n--track0:Hidden,0,1,0\n]] --track1:AlsoHidden,0,1,0\n"
                              "local x = 1\n"
                              "--track2:After,0,1,0\r\n"
                              "--[[pixelshader@a: --track0:InShader\n]]\n"
                              "--label:Mine\r"
                              "--information:About it\n"
                              "--track0:Last,0,1,0"},
                             L"/scripts", &label, nullptr);
    EXPECT_EQ(prototype->parameterMap.count("track0"), 1u);
    EXPECT_EQ(item("track0").name, L"Last");
    EXPECT_EQ(prototype->parameterMap.count("track1"), 0u);
    EXPECT_EQ(item("track2").name, L"After");
    EXPECT_EQ(label, L"Mine");
    EXPECT_EQ(prototype->commonResource->information, L"About it");
    EXPECT_EQ(prototype->commonResource->folder, L"/scripts");
    EXPECT_EQ(std::wstring(prototype->name), L"scan");
    // Neither a script directive nor a default engine was given, so the choice falls to luaJIT.
    EXPECT_EQ(prototype->commonResource->engine, service.findScriptPlugin("luaJIT"));
}

TEST_F(ScriptHeader, ABrokenDirectiveEndsTheHeaderAndTheDefaultEngineStillApplies)
{
    struct Case {
        const char* text;
        const char* defaultEngine;
        const char* error;
        std::vector<std::string> keys;
        const char* engine;
    };
    // Items made before the failing line stay, and those after it are never made: track1 fails on
    // "abc", so only track0 is left of three. The blank in "--script: lua" counts as part of the
    // engine name, so no engine is found and luaJIT is used. In the zz case the default engine,
    // lua, is still set after the failure.
    const Case cases[] = {
        {"--track0:A,0,1,0\n--track1:Size,abc\n--track2:C,0,1,0\n",
         nullptr,
         "invalid stod argument",
         {"track0"},
         "luaJIT"},
        {"--check0:A,x\n--track0:A,0,1,0\n", nullptr, "invalid stoi argument", {}, "luaJIT"},
        {"--color:zz\n", "lua", "invalid stoi argument", {}, "lua"},
        {"--track0:A,0,1,0\n--script: lua\n--track1:B,0,1,0\n",
         nullptr,
         "not found script plugin.",
         {"track0"},
         "luaJIT"},
        {"--script:lua\n", nullptr, nullptr, {}, "lua"},
    };
    for (const Case& each : cases) {
        // A new capture for each case keeps its warnings apart from the other cases.
        TestSupport::LogCapture log;
        parse(each.text, each.defaultEngine);
        std::vector<std::string> keys;
        for (const auto& [key, made] : prototype->commonResource->parameterOrder)
            keys.push_back(key);
        EXPECT_EQ(keys, each.keys) << each.text;
        EXPECT_EQ(prototype->commonResource->engine, service.findScriptPlugin(each.engine)) << each.text;
        const auto lines = warnings(log, "Effect::ScriptEffect::makeScriptParams");
        // A null error means that the header is good. The loop has to move on here, because the
        // matcher below can't be built from a null pointer.
        if (each.error == nullptr) {
            EXPECT_TRUE(lines.empty()) << each.text;
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << each.text;
        EXPECT_THAT(lines[0], StartsWith("script params load faild [header]\n")) << each.text;
        EXPECT_THAT(lines[0], HasSubstr(each.error)) << each.text;
    }
}

// Only the map ignores the second item. The item list and the parameter order still take both, so
// their sizes can exceed the map's, and a lookup by key reaches the first alone.
TEST_F(ScriptHeader, AKeyMetTwiceKeepsItsFirstItem)
{
    parse("--track0:First,0,1,0\n--track0:Second,0,1,0\n");
    EXPECT_EQ(item("track0").name, L"First");
    EXPECT_EQ(prototype->items.size(), 2u);
    EXPECT_EQ(prototype->commonResource->parameterOrder.size(), 2u);
}

TEST_F(ScriptHeader, LegacyTextIsDecodedFromCp932)
{
    TestSupport::TempFolder folder;
    const auto path = folder.path() / "speed.anm";
    // Python writes the bytes, so the expected encoding doesn't come from the code under test.
    // "echo ok" runs only if Python succeeded, which makes the printed text stand in for the exit
    // status.
    const std::string written = commandOutput("/usr/bin/python3 -c \"open('" + path.string() +
                                              "', 'wb').write('--track0:速さ,0,100,50\\nx = 1\\n'.encode('cp932'))\" "
                                              "&& echo ok");
    ASSERT_EQ(written, "ok\n");
    // The second argument asks for legacy decoding. The result is UTF-8, so it can be compared
    // with the literal below.
    auto scripts = ScriptFileParser::loadScriptFile(path.wstring(), true, false);
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].name, L"speed");
    EXPECT_EQ(scripts[0].text, "--track0:速さ,0,100,50\nx = 1\n");
    parse(scripts[0].text, "lua");
    EXPECT_EQ(item("track0").name, L"速さ");
    // The same bytes read as the newer kind stay as they are.
    auto raw = ScriptFileParser::loadScriptFile(path.wstring(), false, false);
    EXPECT_NE(raw[0].text, scripts[0].text);
}

TEST_F(ScriptHeader, ParametersReachTheScriptOnBothEngines)
{
    // The dialog entries show that "local" in front of a name is dropped: size still becomes a
    // global. Each entry is a label, an optional type after a slash, then the assignment.
    const std::string header =
        "--track0:Size,0,500,100\n"
        "--track@speed:Speed,0,10,1,1\n"
        "--check0:On,1\n"
        "--dialog:Size,local size=100;Colour/col,local c=0xff0000;Flag/chk,f=1;\n"
        "--param:p=\"word\";q={4,5};\n"
        "--value@tbl:T,{1,2,3}\n"
        "--value@s:S,\"abc\"\n"
        "--value@n:N,10\n";
    // rawget reads the global table without metamethods, so it finds only what is really stored
    // there. tostring is needed because table.concat rejects nil and booleans. The last entry must
    // be nil, since speed is visible to the chunk but isn't a global.
    const std::string body =
        "error(table.concat({obj.track0, speed, tostring(obj.check0), tostring(rawget(_G, 'size')),"
        " tostring(rawget(_G, 'c')), tostring(rawget(_G, 'f')), p, q[2], #tbl, s, n + 1,"
        " tostring(rawget(_G, 'speed'))}, ','), 0)";
    for (const char* engine : {"lua", "luaJIT"}) {
        parse(header + "--script:" + engine + "\n" + body);
        const auto effect = prototype->create();
        // size, c and f are globals (a check global as 1), speed a local of
        // the chunk.
        EXPECT_EQ(run(static_cast<Effect::ScriptEffect&>(*effect)), "100,1,true,100,16711680,1,word,5,3,abc,11,nil")
            << engine;
        auto& self = static_cast<Effect::ScriptEffect&>(*effect);
        auto check = self.makeRunInstance(&render);
        // LuaJIT has a global jit table and plain Lua doesn't, so this asks the running engine
        // itself rather than trusting the stored choice.
        const std::string which =
            TestSupport::thrownText([&] { check->executeEffect("error(tostring(jit ~= nil), 0)"); });
        EXPECT_EQ(which, std::string(engine) == "luaJIT" ? "true" : "false") << engine;
    }
}

TEST_F(ScriptHeader, TableParametersReadAndWriteTwoDecimals)
{
    parse("--value@pts:Points,{1.5,-2,3.25}\n--value@word:W,\"x\"\n");
    // These calls take the bare name, "pts", where the parameter map uses "@local pts". A value
    // that isn't a table and a name that doesn't exist both give an empty list.
    EXPECT_EQ(prototype->getTableValues("pts"), std::vector<float>({1.5f, -2.0f, 3.25f}));
    EXPECT_TRUE(prototype->getTableValues("word").empty());
    EXPECT_TRUE(prototype->getTableValues("none").empty());
    // Chosen for rounding: 1.005f lies just below 1.005 and gives 1.00, 0.125 is an exact tie and
    // gives 0.12, and -0.004 keeps its sign as -0.00.
    const std::vector<float> values = {1.005f, -2.5f, 1234.5678f, -0.004f, 0.125f};
    prototype->setTableValues("pts", values);
    // Python formats the same float32 values.
    char exact[64];
    std::string list;
    for (float value : values) {
        // Nine significant digits are enough to restore any float exactly, so Python formats the
        // same value. The comma after the last number is allowed in a Python list.
        std::snprintf(exact, sizeof exact, "%.9g,", static_cast<double>(value));
        list += exact;
    }
    const std::string python = commandOutput(
        "/usr/bin/python3 -c \"import numpy as n; print(','.join('%1.2f' % n.float32(v) "
        "for v in [" +
        list + "]), end='')\"");
    EXPECT_EQ(System::toUtf8String(item("@local pts").to<Effect::EffectItemString>().text), python);
    // Only the count is compared, because the stored text holds two decimals and the values don't
    // all come back unchanged: 1234.5678 returns as 1234.57.
    EXPECT_EQ(prototype->getTableValues("pts").size(), values.size());
}

} // namespace
