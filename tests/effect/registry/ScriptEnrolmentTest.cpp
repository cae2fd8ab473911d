// Script files in a private "%Script%" and "%AppInstall%" enrolled by a
// registry at start-up: names, kinds, labels, registration order, trust,
// duplicates, the information rows, the copy of a prototype's items into
// each new effect, the reload of texts, and runs of the enrolled scripts on
// both real Lua engines. Legacy files are written by Python's cp932 codec.

#include "RegistryFixture.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorTestSupport.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/filter/ScriptFilter.h"
#include "platform/DialogWindow.h"
#include "plugin/io/ModuleTrustList.h"
#include "render/RenderObject.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include "support/MenuChooser.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using RegistryTest::RegistryFixture;
using testing::HasSubstr;

// Drives the effect registry end to end through script files on disk. Each test writes its files
// and then makes the registry, whose constructor reads them, so a file must be in place before
// that call. Enrolment leaves one prototype per script, and the tests compare new effects with it,
// or run an effect's text against the shared render object and read the result from the error the
// script raises. The setting and script services are made before the registry, and settings made
// there outlive it, which lets a test make a second registry over the same data.
class ScriptEnrolment : public RegistryFixture {
protected:
    // Base members are built before this body runs, so the private environment already exists when
    // the script folder is looked up and created.
    ScriptEnrolment()
    {
        scriptFolder = System::FileName::getVariable(L"%Script%");
        std::filesystem::create_directories(scriptFolder);
        scene.setVideoRate(30, 1);
        scene.setFrameSize(640, 360);
        object.start = 0;
        object.end = 29;
        // The render object keeps plain pointers to the two members declared before it, so it is
        // destroyed before them. A test that needs other section data points it at its own object
        // instead.
        render.scene = &scene;
        render.object = &object;
        render.frame = 3;
        render.time = 3.0;
    }

    // As start(), with both engines.
    Effect::EffectService& startBoth()
    {
        // Both engines must be registered before the registry is made, because enrolment happens
        // in the registry's constructor. Calling this again would replace the services, and
        // references taken from the earlier registry would then dangle.
        setting = std::make_unique<Setting::SettingService>(metrics);
        // Drops what making the setting service logged, so the log holds what came after it.
        log.clear();
        scripts = std::make_unique<Plugin::ScriptService>();
        scripts->registerPlugin<Plugin::LuaScript>();
        scripts->registerPlugin<Plugin::LuaJitScript>();
        registry = std::make_unique<Effect::EffectService>();
        return *registry;
    }
    void writeScript(const std::string& relative, const std::string& bytes)
    {
        // Makes sub-folders such as "Tools/Deeper" on demand, so a test can name a nested file
        // directly.
        std::filesystem::create_directories((scriptFolder / relative).parent_path());
        SettingTest::SettingEnvironment::writeFile(scriptFolder / relative, bytes);
    }
    // A legacy file: text encoded by Python's cp932 codec.
    void writeLegacyScript(const std::string& relative, const std::string& utf8)
    {
        // No parent folder is made here, unlike in writeScript, so the name must lie in a folder
        // that exists.
        const auto path = scriptFolder / relative;
        // The UTF-8 source sits beside the target, with a suffix that keeps its name from ending
        // in a script extension.
        const auto source = scriptFolder / (relative + ".utf8");
        SettingTest::SettingEnvironment::writeFile(source, utf8);
        // Opening with newline='' keeps line ends as written, and writing in binary mode keeps
        // them on the way out. The paths go in as quoted arguments, so spaces in the private
        // folder do no harm.
        const std::string command =
            "/usr/bin/python3 -c \"import sys; open(sys.argv[2], 'wb').write(open(sys.argv[1], "
            "encoding='utf-8', newline='').read().encode('cp932'))\" '" +
            source.string() + "' '" + path.string() + "'";
        // A failed assertion leaves this helper but not the calling test, which then goes on
        // without the legacy file.
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Removed before the registry is made, so that the folder holds just the encoded file.
        std::filesystem::remove(source);
    }
    // What the script of the effect raised through error(…, 0), "" when it
    // ran through.
    std::string run(const std::shared_ptr<Effect::EffectBase>& effect)
    {
        // The effect must not be null; one that is not a script effect ends the test with
        // std::bad_cast.
        auto& script = dynamic_cast<Effect::ScriptEffect&>(*effect);
        auto instance = script.makeRunInstance(&render);
        // The text is taken from the common resource at the time of the run, so a text replaced
        // after the effect was made is the one executed. Level 0 in the script's error call keeps
        // Lua from putting a position before the message, which is why the tests can compare whole
        // strings.
        const std::string text = TestSupport::thrownText([&] { instance->executeEffect(script.commonResource->text); });
        return text == "(nothing thrown)" ? std::string() : text;
    }
    // Needs a live registry, and an unknown name throws rather than giving a number.
    std::int32_t number(const wchar_t* name) { return registry->findEffect(name).number; }

    std::filesystem::path scriptFolder;
    Edit::Scene scene{1};
    Edit::Object object;
    Render::RenderObject render;
};

TEST_F(ScriptEnrolment, FilesBecomeEffectsAndMovementsOfTheirKinds)
{
    // One file with two "@" sections gives two effects. Being the shipped script.anm2, it adds no
    // "@script" to their names, unlike "@Pack.obj2" below, whose sections become "One@Pack" and
    // "Two@Pack".
    environment.writeShipped("script.anm2", "@Wave\n--track0:Amp,0,10,2\nerror('wave', 0)\n@Ripple\nx = 1\n");
    // The global jit exists in LuaJIT but not in plain Lua, so the raised text tells which engine
    // ran, along with the track value.
    writeScript("a.anm2", "--track0:Speed,0,10,5\nerror('a:' .. obj.track0 .. ':' .. tostring(jit ~= nil), 0)\n");
    // Has the same stem as a.anm2, so both want the key "a". The .anm2 file is read first and
    // keeps it, and this one ends in the error box.
    writeScript("a.anm", "x = 1\n");
    writeScript("root.obj2", "--information:Root info\n");
    writeScript("lab.anm2", "--label:Mine\n");
    writeScript("c.cam2", "x = 1\n");
    writeScript("s.scn2", "x = 1\n");
    writeScript("m.tra2", "--information:Moves\nreturn 1\n");
    // An extension that merely begins like a known one must not match.
    writeScript("x.obj2x", "x = 1\n");
    writeScript("Tools/t.anm2", "x = 1\n");
    // Two levels down: one folder level is searched, so "t" is enrolled and "d" is not.
    writeScript("Tools/Deeper/d.anm2", "x = 1\n");
    writeScript("@Pack.obj2", "@One\nx = 1\n@Two\nx = 2\n");
    writeData("Alias/My.Title.object", "");
    Effect::EffectService& effects = startBoth();

    // Asserted rather than expected, since the next line reads the first element.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Failed to register effect. [a]\n\nDuplicate effects with the same key exist.");
    for (const wchar_t* absent : {L"x", L"d", L"Wave@script", L"Pack"})
        EXPECT_THROW(effects.findEffect(absent), std::exception) << System::toUtf8String(absent);

    struct Case {
        const wchar_t* name;
        const wchar_t* label;
        std::uint8_t type, media, objectClass;
    };
    using namespace Effect;
    // The labels show three sources: files in the root folder take a default for their kind, "lab"
    // takes its header's label, and "t" takes the name of its folder.
    const Case cases[] = {
        {L"Wave", L"アニメーション効果", EffectType::Filter, EffectMedia::Video, 1},
        {L"Ripple", L"アニメーション効果", EffectType::Filter, EffectMedia::Video, 1},
        {L"a", L"アニメーション効果", EffectType::Filter, EffectMedia::Video, 1},
        {L"root", L"カスタムオブジェクト", EffectType::Input, EffectMedia::Video, 1},
        {L"One@Pack", L"カスタムオブジェクト", EffectType::Input, EffectMedia::Video, 1},
        {L"lab", L"Mine", EffectType::Filter, EffectMedia::Video, 1},
        {L"c", L"カメラ効果", EffectType::Filter, EffectMedia::Camera, 4},
        {L"s", L"シーンチェンジ", EffectType::Control, EffectMedia::Video, 5},
        {L"t", L"Tools", EffectType::Filter, EffectMedia::Video, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(System::toUtf8String(each.name));
        EffectDefine& define = effects.findEffect(each.name);
        EXPECT_EQ(define.label, each.label);
        EXPECT_EQ(define.getType(), each.type);
        EXPECT_EQ(define.getMedia(), each.media);
        EXPECT_EQ(define.getObjectClass(), each.objectClass);
        EXPECT_EQ(std::wstring(define.prototype->name), each.name);
    }
    // A movement is looked up apart from the effects and gets no default label, even in the root
    // folder.
    EXPECT_EQ(effects.findMovement(L"m").label, L"");
    EXPECT_EQ(dynamic_cast<const ScriptMovement&>(*effects.findMovement(L"m").prototype).folder,
              scriptFolder.wstring());
    EXPECT_EQ(dynamic_cast<ScriptEffect&>(*effects.findEffect(L"t").prototype).commonResource->folder,
              (scriptFolder / "Tools").wstring());

    // Built-ins, combined files, root (newer kinds first), sub-folders,
    // aliases.
    const std::int32_t order[] = {number(L"スクリプト制御"),
                                  number(L"Wave"),
                                  number(L"Ripple"),
                                  number(L"One@Pack"),
                                  number(L"Two@Pack"),
                                  number(L"root"),
                                  number(L"a"),
                                  number(L"lab"),
                                  number(L"c"),
                                  number(L"s"),
                                  effects.findMovement(L"m").number,
                                  number(L"t")};
    // Compares neighbours strictly, so an equal number fails as well as a swapped pair. The actual
    // values are left open, and built-ins can be added without touching the test.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
    ASSERT_EQ(effects.getAliases().size(), 1u);
    EXPECT_EQ(effects.getAliases()[0]->name, L"My.Title");
    // The alias has to follow the last script, the one from the sub-folder.
    EXPECT_GT(effects.getAliases()[0]->number, order[std::size(order) - 1]);

    // The scripts of "%Script%" by group: filters, objects, cameras,
    // movements; nothing from the combined file.
    const std::vector<std::array<std::wstring, 2>> rows = {
        {L"a", L"フィルタ効果"},        {L"lab", L"フィルタ効果"},      {L"t", L"フィルタ効果"},
        {L"One@Pack", L"オブジェクト"}, {L"Two@Pack", L"オブジェクト"}, {L"Root info", L"オブジェクト"},
        {L"c", L"カメラ効果"},          {L"Moves", L"トラックバー"}};
    // The first cell is the script's name unless it has an information header: "root" shows as
    // "Root info" and "m" as "Moves". The scene change "s" has no row, though its file lies in the
    // same folder.
    EXPECT_EQ(effects.getScriptInformationList(), rows);

    // The script runs with its parameters on the engine its kind names.
    EXPECT_EQ(run(effects.createEffect(L"a")), "a:5:true");
    EXPECT_EQ(run(effects.createEffect(L"Wave")), "wave");
}

// The extension picks the default engine and a script header overrides it. Of the three files,
// "old" shows the default for .anm, "jit" overrides it, and "new" overrides the LuaJIT default of
// .anm2.
TEST_F(ScriptEnrolment, LegacyScriptsRunOnLuaUnlessTheirHeaderNamesAnotherEngine)
{
    writeLegacyScript("old.anm", "--track0:速さ,0,100,50\nerror(tostring(jit ~= nil) .. obj.track0, 0)\n");
    writeLegacyScript("jit.anm", "--script:luaJIT\nerror(tostring(jit ~= nil), 0)\n");
    writeScript("new.anm2", "--script:lua\nerror(tostring(jit ~= nil), 0)\n");
    Effect::EffectService& effects = startBoth();
    EXPECT_TRUE(boxes.empty());
    const auto old = effects.createEffect(L"old");
    // The track name comes back intact only if the file was decoded as cp932; read as UTF-8 the
    // bytes would give other text.
    EXPECT_EQ(dynamic_cast<Effect::ScriptEffect&>(*old).parameterMap.at("track0")->name, L"速さ");
    // Without jit the comparison gives false, and the track's default 50 is appended to it:
    // "false50".
    EXPECT_EQ(run(old), "false50");
    EXPECT_EQ(run(effects.createEffect(L"jit")), "true");
    EXPECT_EQ(run(effects.createEffect(L"new")), "false");
}

TEST_F(ScriptEnrolment, AStoredLabelWinsOverFolderAndHeader)
{
    writeScript("Tools/t.anm2", "x = 1\n");
    writeScript("lab.anm2", "--label:Mine\n");
    startBoth();
    // Changed in the definition itself, over the label "Tools" that came from the folder; the next
    // line does the same to a label from a header.
    registry->findEffect(L"t").label = L"Moved";
    registry->findEffect(L"lab").label = L"Elsewhere";
    // The definitions write their settings into the main ini's data.
    registry.reset();
    // The reset above has to come first. A plain assignment would build the new registry before
    // destroying the old one, and it would read the labels before they were written. The setting
    // service stays alive between the two and carries them.
    registry = std::make_unique<Effect::EffectService>();
    EXPECT_EQ(registry->findEffect(L"t").label, L"Moved");
    EXPECT_EQ(registry->findEffect(L"lab").label, L"Elsewhere");
}

TEST_F(ScriptEnrolment, ADeclinedFileIsSkippedSilently)
{
    writeScript("Tools/t.anm2", "x = 1\n");
    writeScript("ok.anm2", "x = 1\n");
    // The question is a dialog window, which needs the application object.
    TestSupport::MenuApplication application;
    std::vector<std::wstring> asked;
    Platform::DialogWindow::setTestHook([&](Platform::DialogWindow& dialog) {
        std::wstring file;
        // Finds the file by the control whose text contains the extension, so the hook does not
        // depend on the dialog's layout. If none matches, an empty name is recorded and the
        // comparison below fails.
        for (const auto& control : dialog.controls())
            if (control.text.find(L".anm2") != std::wstring::npos)
                file = control.text;
        asked.push_back(file);
        // Trust ok.anm2 only.
        dialog.sendCommand(file == L"ok.anm2" ? 6 : 2);
    });
    {
        // While this object lives the registry asks about the files. The block ends its life
        // before the last registry is made, which then reads without asking.
        Plugin::ModuleTrustList trust;
        startBoth();
        registry.reset();
    }
    // The hook captures a local vector by reference, so it must be gone before the test returns.
    Platform::DialogWindow::setTestHook({});
    // One question per file, root folder before sub-folder, with the path relative to the script
    // folder and a backslash in it.
    EXPECT_EQ(asked, std::vector<std::wstring>({L"ok.anm2", L"Tools\\t.anm2"}));
    EXPECT_TRUE(boxes.empty());
    registry = std::make_unique<Effect::EffectService>();
    // Without a trust list (tools, tests) every file is read.
    EXPECT_NO_THROW(registry->findEffect(L"t"));
}

TEST_F(ScriptEnrolment, AReloadReplacesTextsOnly)
{
    writeScript("a.anm2", "--track0:Speed,0,10,5\nerror('one:' .. obj.track0, 0)\n");
    writeScript("m.tra2", "return 1\n");
    Effect::EffectService& effects = startBoth();
    // Made before the reload, to show what a reload changes in an effect that is already placed.
    const auto placed = effects.createEffect(L"a");
    const std::uint32_t counter = effects.getRegistrationCounter();
    // Changes the default from 5 to 7 and adds a track, neither of which may take effect; just the
    // "two:" in the body should.
    writeScript("a.anm2", "--track0:Speed,0,10,7\n--track1:New,0,1,0\nerror('two:' .. obj.track0, 0)\n");
    writeScript("m.tra2", "return 2\n");
    writeScript("b.anm2", "x = 1\n");
    effects.registerScriptEffects();
    // New text with the old value: the effect keeps its item, so track0 is still 5.
    EXPECT_EQ(run(placed), "two:5");
    const auto made = effects.createEffect(L"a");
    // A new effect also gets 5, because it copies the prototype's items and the reload leaves
    // those alone. For the same reason it has one parameter and not two.
    EXPECT_EQ(run(made), "two:5");
    EXPECT_EQ(dynamic_cast<Effect::ScriptEffect&>(*made).parameterMap.size(), 1u);
    // The file b.anm2 was added after enrolment. A reload does not enrol new files, and creating
    // an unknown effect returns null where findEffect would throw.
    EXPECT_EQ(effects.createEffect(L"b"), nullptr);
    EXPECT_EQ(dynamic_cast<const Effect::ScriptMovement&>(*effects.findMovement(L"m").prototype).scriptText,
              "return 2\n");
    EXPECT_EQ(effects.getRegistrationCounter(), counter);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ScriptEnrolment, NewEffectsCopyThePrototypesItemsOfEveryKind)
{
    // The font list is built once per process: a font it holds.
    Effect::EffectItemFontSelect::buildFontList({L"Mono", L"Sans"}, L"Sans");
    const auto& fonts = Effect::EffectItemFontSelect::getFontList().names;
    ASSERT_FALSE(fonts.empty());
    // The font's name has to be in the list that was built, so it is taken from there and not
    // written as a literal.
    const std::string font = System::toUtf8String(fonts.rbegin()->second);
    writeScript("all.anm2",
                "--track0:Size,0,500,100\n"
                "--check0:On,1\n"
                "--text@t:Words,hi\n"
                "--value@s:S,\"abc\"\n"
                "--value@r:R,10\n"
                "--value@tb:TB,{1,2}\n"
                "--file@f:F\n"
                "--color@c:C,0x102030\n"
                "--color@n:N,nil\n"
                "--select@m:M=2,A=1,B=2\n"
                "--font@fo:Font," +
                    font +
                    "\n"
                    "--figure@fi:Fig,円\n");
    Effect::EffectService& effects = startBoth();
    auto& prototype = dynamic_cast<Effect::ScriptEffect&>(*effects.findEffect(L"all").prototype);
    // The prototype's file and figure hold paths the new effects start with.
    prototype.parameterMap.at("@local f")->setFilePath(L"/data/a.png");
    auto first = std::dynamic_pointer_cast<Effect::ScriptEffect>(effects.createEffect(L"all"));
    // Values of one placed effect are not another's defaults.
    first->parameterMap.at("track0")->to<Effect::EffectItemNumber>().setValue(300, 0);
    first->parameterMap.at("check0")->to<Effect::EffectItemCheck>().value = false;
    first->parameterMap.at("@local s")->to<Effect::EffectItemString>().text = L"changed";
    auto second = std::dynamic_pointer_cast<Effect::ScriptEffect>(effects.createEffect(L"all"));
    // The common resource is one shared object, while the items are separate for each effect.
    EXPECT_EQ(second->commonResource, prototype.commonResource);
    ASSERT_EQ(second->items.size(), 12u);
    ASSERT_EQ(prototype.commonResource->parameterOrder.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        // The order list pairs a key with the prototype's own item, so it serves as the expected
        // sequence: the copy at index i must be the item stored under that same key.
        const auto& [key, source] = prototype.commonResource->parameterOrder[i];
        SCOPED_TRACE(key);
        const Effect::EffectItem& copy = *second->parameterMap.at(key);
        EXPECT_EQ(second->items[i], &copy);
        // A shared item would pass the value checks below, yet an edit to one effect would then
        // change the prototype.
        EXPECT_NE(&copy, source);
        EXPECT_EQ(copy.kind, source->kind);
        EXPECT_EQ(copy.name, source->name);
        EXPECT_TRUE(copy.isEqual(*source)) << copy.toString() << " / " << source->toString();
    }
    const auto& number = second->parameterMap.at("track0")->to<Effect::EffectItemNumber>();
    // Track values are stored as integers scaled by the denominator: with 10, the maximum 500 is
    // held as 5000 and the default 100 as 1000. The 300 set on the first effect must not show up
    // here.
    EXPECT_EQ(number.denominator, 10);
    EXPECT_EQ(number.maxValue, 5000);
    EXPECT_EQ(number.values, std::vector<std::int32_t>({1000}));
    // A colour given as nil is a state of its own, and the copy has to carry it.
    EXPECT_TRUE(second->parameterMap.at("@local n")->to<Effect::EffectItemColor>().unset);
    EXPECT_EQ(second->parameterMap.at("@local f")->to<Effect::EffectItemFile>().path, L"/data/a.png");
    EXPECT_EQ(second->parameterMap.at("@local m")->to<Effect::EffectItemSelect>().list,
              prototype.parameterMap.at("@local m")->to<Effect::EffectItemSelect>().list);
    EXPECT_EQ(second->parameterMap.at("@local fi")->toString(), prototype.parameterMap.at("@local fi")->toString());

    // A new text reaches both placed effects; the items stay.
    prototype.setScriptSource({L"ignored", "error('new', 0)"});
    EXPECT_EQ(run(first), "new");
    EXPECT_EQ(run(second), "new");
    EXPECT_EQ(second->items.size(), 12u);
}

// Copying goes by an item's kind. An integer item has no copy rule, and an item whose kind does
// not fit its real type is refused too, each with its own message.
TEST_F(ScriptEnrolment, AParameterWithoutACopyRuleRefusesTheNewEffect)
{
    writeScript("odd.anm2", "--check0:On,1\n");
    Effect::EffectService& effects = startBoth();
    auto& prototype = dynamic_cast<Effect::ScriptEffect&>(*effects.findEffect(L"odd").prototype);
    // A separate list, so that the two items do not join the prototype's own.
    Effect::EffectItem::ItemList elsewhere;
    Effect::EffectItemInteger integer(elsewhere, L"int", 0, 0, 0, 10);
    Effect::EffectItemCheck fake(elsewhere, L"fake", true);
    // The object is still a check item but now claims to be a number, which leads the copy to a
    // type it does not have.
    fake.kind = Effect::ItemKind::Number;
    struct Case {
        Effect::EffectItem* item;
        const char* text;
    };
    for (const Case& each : {Case{&integer, "not implement."}, Case{&fake, "invalid effect item type."}}) {
        prototype.commonResource->parameterOrder.emplace_back("x", each.item);
        EXPECT_THAT(TestSupport::thrownText([&] { effects.createEffect(L"odd"); }), HasSubstr(each.text));
        // Takes the raw pointer out again, so the cases stay independent and the last creation
        // below finds the prototype as it was enrolled.
        prototype.commonResource->parameterOrder.pop_back();
    }
    EXPECT_EQ(TestSupport::thrownText([&] { effects.createEffect(L"odd"); }), "(nothing thrown)");
}

TEST_F(ScriptEnrolment, DraggedAnchorsMoveTracksAndTablePoints)
{
    writeScript("anchor.anm2",
                "--track0:X,-100,100,0\n--track1:Y,-100,100,0\n--track2:Z,-100,100,0\n"
                "--value@pts:P,{0,0,1,1,2,2,3,3}\n");
    Effect::EffectService& effects = startBoth();
    auto effect = std::dynamic_pointer_cast<Effect::ScriptEffect>(effects.createEffect(L"anchor"));
    auto placed = std::make_shared<Edit::Object>();
    placed->start = 0;
    placed->end = 29;
    AnchorTest::TestAnchorControl control;
    // Offsets are in pixels and the view spans 2 units across 200 pixels: 100 * 2 / 200 = 1 to the
    // right, and 50 * 2 / 200 = 0.5 down, which is negative because y points up.
    control.videoRect = {0.0f, 0.0f, 200.0f, 200.0f};
    // With the identity matrix 100 pixels right and 50 down are (+1, -0.5).
    // A handle carries its point as id and its table's value count as index.
    const auto drag = [&](const char* name, std::int32_t point, std::int32_t count, std::uint32_t flags) {
        Anchor::AnchorEvent event;
        event.control = &control;
        event.object = placed;
        event.effect = effect;
        event.type = Anchor::AnchorEvent::DragStep;
        event.matrix = Media::Matrix4::identity();
        event.startPoint = {0.0f, 0.0f, 0.0f, 1.0f};
        event.currentPoint = event.startPoint;
        event.offsetX = 100;
        event.offsetY = 50;
        event.flags = flags;
        event.name = name;
        event.id = point;
        event.index = count;
        // Reported as handled even when no value changes, as the out-of-range drags below rely on.
        EXPECT_TRUE(effect->anchorEvent(event));
        EXPECT_FLOAT_EQ(event.currentPoint[0], 1.0f);
        EXPECT_FLOAT_EQ(event.currentPoint[1], -0.5f);
    };
    drag("track", 0, 6, 0x800000);
    std::vector<std::int32_t> stored;
    for (int track = 0; track < 3; ++track)
        stored.push_back(effect->getTrackItem(track)->values[0]);
    // Stored in tenths: 1.0 becomes 10 and -0.5 becomes -5, while the third track keeps its 0.
    EXPECT_EQ(stored, std::vector<std::int32_t>({10, -5, 0}));
    drag("pts", 2, 8, 0x800000);
    // Point 2 is the pair at indexes 4 and 5, so (2, 2) moves by (1, -0.5) to (3, 1.5). The whole
    // table is written back with two decimals, which is why untouched values change their look.
    EXPECT_EQ(effect->parameterMap.at("@local pts")->to<Effect::EffectItemString>().text,
              L"0.00,0.00,1.00,1.00,3.00,1.50,3.00,3.00");
    // A point past the handle's value count, or a name that is no table:
    // nothing.
    drag("pts", 4, 8, 0x800000);
    drag("track0", 0, 8, 0x800000);
    EXPECT_EQ(effect->parameterMap.at("@local pts")->to<Effect::EffectItemString>().text,
              L"0.00,0.00,1.00,1.00,3.00,1.50,3.00,3.00");
    // A count beyond the table pads it with zeros before the point moves.
    drag("pts", 4, 10, 0x800000);
    EXPECT_EQ(effect->parameterMap.at("@local pts")->to<Effect::EffectItemString>().text,
              L"0.00,0.00,1.00,1.00,3.00,1.50,3.00,3.00,1.00,-0.50");
    // Needs no control, object or effect, since an event that is not a drag step is turned down.
    Anchor::AnchorEvent click;
    click.type = Anchor::AnchorEvent::Click;
    EXPECT_FALSE(effect->anchorEvent(click));

    // Section points: one stored value per point is taken as stored, an
    // item with one value gives it at every point.
    placed->sectionOffsets = {10};
    render.object = placed.get();
    effect->getTrackItem(0)->values = {10, 20, 30};
    // The result interleaves two tracks over three points. The first track's 10, 20, 30 become 1,
    // 2, 3, and the second repeats its single -5 as -0.5 at each point.
    EXPECT_EQ(effect->getTrackPointValues(render, 2, 3), std::vector<float>({1.0f, -0.5f, 2.0f, -0.5f, 3.0f, -0.5f}));
    // The script declares tracks 0 to 2, so index 3 gives null rather than an error.
    EXPECT_EQ(effect->getTrackItem(3), nullptr);
}

} // namespace
