/*
 * Checks how the label, order and hide settings of effects, movements and aliases travel between
 * the main ini and their definitions, and how an effect's saved defaults travel through its file
 * in the Default folder. The ini and the alias files are written before start(), because start-up
 * reads them; the settings go back to the ini when the registry is destroyed. The defaults file is
 * read later, by loadDefaultSetting(), which hands out the definition's prototype. The flag
 * defaultLoaded holds back a second read, and a save clears it so that the next load reads again.
 */
#include "RegistryFixture.h"

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "support/PythonOracle.h"
#include "support/ThrownText.h"
#include "system/IniFile.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace RegistryTest {
namespace {

using ::testing::StartsWith;

class EffectDefineTest : public RegistryFixture {
protected:
    // The text input's font item needs the font list the font manager builds.
    static void SetUpTestSuite() { Effect::EffectItemFontSelect::buildFontList({L"Test Sans"}, L"Test Sans"); }

    // Looks the value up in the parsed sections and answers a missing section or key with a marker
    // text of its own. A failed comparison then shows which of the two was absent, and an absent
    // value can't pass for an empty one.
    std::string mainIniValue(const std::string& section, const std::string& key)
    {
        System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
        const auto& sections = ini->getSections();
        auto found = sections.find(section);
        if (found == sections.end())
            return "<no section>";
        auto value = found->second.find(key);
        return value == found->second.end() ? "<no key>" : value->second.text;
    }
};

TEST_F(EffectDefineTest, MenuSettingsComeFromTheSectionOfTheUntranslatedName)
{
    // Each value takes a different path: the label holds a backslash that must stay as it is, the
    // order is no number, and hide is 2 rather than 0 or 1. The movement has no hide key, so the
    // default of 0 shows as well.
    writeMainIni(
        "[Effect.ぼかし]\r\nlabel=私の\\ぼかし\r\norder=abc\r\nhide=2\r\n"
        "[Movement.直線移動]\r\norder=-5\r\n"
        "[Effect.object.Title]\r\norder=3\r\n");
    // The alias takes its name from the file's stem and its kind from the extension, which
    // together give the section Effect.object.Title.
    writeData("Alias/Title.object", "[Effect.0]\r\neffect.name=テキスト\r\n");
    Effect::EffectService& effects = start();

    Effect::EffectDefine& blur = effects.findEffect(L"ぼかし");
    EXPECT_EQ(blur.getSection(), "Effect.ぼかし");
    EXPECT_EQ(blur.label, L"私の\\ぼかし");
    EXPECT_EQ(blur.order, 39); // not a number: the registration number
    EXPECT_EQ(blur.hide, 2);

    Effect::MovementDefine& linear = effects.findMovement(L"直線移動");
    EXPECT_EQ(linear.getSection(), "Movement.直線移動");
    EXPECT_EQ(linear.order, -5);
    EXPECT_EQ(linear.hide, 0);

    ASSERT_EQ(effects.getAliases().size(), 1u);
    EXPECT_EQ(effects.getAliases()[0]->getSection(), "Effect.object.Title");
    EXPECT_EQ(effects.getAliases()[0]->order, 3);

    // Sorted by the order settings: the movement moved to the front, the
    // alias before every built-in effect.
    EXPECT_STREQ(effects.getMovementList().front()->getName(), L"直線移動");
    // Order 3 is below 9, the lowest number of a built-in effect, because the movements take 0 to
    // 8.
    EXPECT_STREQ(effects.getEffectMenuList(0, 0, 0).front()->getName(), L"Title");
}

TEST_F(EffectDefineTest, DestructionWritesLabelOrderAndHideBack)
{
    writeMainIni("[Effect.ぼかし]\r\norder=abc\r\n");
    Effect::EffectService& effects = start();
    effects.findEffect(L"ぼかし").hide = 1;
    effects.findEffect(L"テキスト").label = L"文字";
    effects.findMovement(L"瞬間移動").order = 200;
    // No alias is called none here. The call has to return without an exception, which would fail
    // the test.
    effects.setAliasLabel(L"none", L"ignored");
    // Destroying the registry is what writes the settings. The reference effects is dangling from
    // here on, so the checks below read only the main ini.
    registry.reset();

    // The unreadable abc was replaced by the registration number 39 when it was read, and that
    // number is what gets written back.
    EXPECT_EQ(mainIniValue("Effect.ぼかし", "order"), "39");
    EXPECT_EQ(mainIniValue("Effect.ぼかし", "hide"), "1");
    EXPECT_EQ(mainIniValue("Effect.ぼかし", "label"), "ぼかし");
    EXPECT_EQ(mainIniValue("Effect.テキスト", "label"), "文字");
    // Nothing here changed this effect: its default label is written too, not only values that
    // were edited.
    EXPECT_EQ(mainIniValue("Effect.放射ブラー", "label"), "ぼかし");
    EXPECT_EQ(mainIniValue("Movement.瞬間移動", "order"), "200");
    EXPECT_EQ(mainIniValue("Movement.移動無し", "order"), "0");
}

TEST_F(EffectDefineTest, AliasLabelIsSetByName)
{
    // Both files share the stem Title, so a lookup by name alone has two candidates.
    writeData("Alias/Title.object", "[Effect.0]\r\neffect.name=テキスト\r\n");
    writeData("Alias/Title.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    Effect::EffectService& effects = start();
    effects.setAliasLabel(L"Title", L"見出し");
    ASSERT_EQ(effects.getAliases().size(), 2u);
    // Object aliases are enrolled first; the first of that name takes the label.
    EXPECT_EQ(effects.getAliases()[0]->extension, L"object");
    EXPECT_EQ(effects.getAliases()[0]->label, L"見出し");
    EXPECT_EQ(effects.getAliases()[1]->label, L"");
    // The extension is part of the section name, which keeps the settings of the two aliases
    // apart.
    EXPECT_EQ(effects.getAliases()[1]->getSection(), "Effect.effect.Title");
}

TEST_F(EffectDefineTest, SavedDefaultsReachTheNextTextInputUntilReset)
{
    Effect::EffectService& effects = start();
    Effect::EffectDefine& define = effects.findEffect(L"テキスト");
    const std::filesystem::path file = environment.data / "Default" / "テキスト.effect";
    EXPECT_EQ(System::toUtf8String(define.getDefaultFilePath()), file.string());

    std::shared_ptr<Effect::EffectBase> text = effects.createEffect(L"テキスト");
    text->items[0]->fromString("72");
    static_cast<Effect::EffectItemText*>(text->findItem(L"テキスト"))->text = L"こんにちは\n二行目";
    define.saveDefaultSetting(*text);
    // The cleared flag makes the next load read the new file instead of handing out the values
    // from before the save.
    EXPECT_FALSE(define.defaultLoaded);

    const std::string saved = SettingTest::SettingEnvironment::readFile(file);
    EXPECT_THAT(saved, StartsWith("[Effect.0]\r\neffect.name=テキスト\r\nサイズ=72.00\r\n"));
    EXPECT_NE(saved.find("テキスト=こんにちは\\n二行目\r\n"), std::string::npos) << saved;
    // An ini reader nobody here wrote sees the same section and keys.
    const std::string parsed = TestSupport::runPython(R"(
import configparser, sys
parser = configparser.ConfigParser(interpolation=None, delimiters=('=',))
parser.optionxform = str
parser.read(sys.stdin.read().strip(), encoding='utf-8')
section = parser['Effect.0']
print(section['effect.name'], section['サイズ'], section['フォント'], section['テキスト'], len(section))
)",
                                                      file.string());
    // Sixteen keys are the effect name and the 15 items of a text input. The line break still
    // shows as a backslash and an n, because this reader doesn't unescape it.
    EXPECT_EQ(parsed, "テキスト 72.00 Test Sans こんにちは\\n二行目 16\n");

    // The next text input starts from the saved values.
    std::shared_ptr<Effect::EffectBase> next = effects.createEffect(L"テキスト");
    // The saved values reach a new effect in two steps: the definition loads its file, then
    // setItemData() takes the item values over from the effect it returns.
    next->setItemData(*define.loadDefaultSetting());
    EXPECT_TRUE(define.defaultLoaded);
    EXPECT_EQ(next->items[0]->toString(), "72.00");
    EXPECT_EQ(static_cast<Effect::EffectItemText*>(next->findItem(L"テキスト"))->text, L"こんにちは\n二行目");

    // Another kind's effect changes nothing.
    define.saveDefaultSetting(*effects.createEffect(L"図形"));
    define.resetDefaultSetting(*effects.createEffect(L"図形"));
    EXPECT_TRUE(std::filesystem::exists(file));

    // The reset has to undo both halves: the file is gone, and the next load gives the built-in
    // size 40.00 and an empty text instead of the saved 72.00.
    define.resetDefaultSetting(*text);
    EXPECT_FALSE(std::filesystem::exists(file));
    std::shared_ptr<Effect::EffectBase> fresh = effects.createEffect(L"テキスト");
    fresh->setItemData(*define.loadDefaultSetting());
    EXPECT_EQ(fresh->items[0]->toString(), "40.00");
    EXPECT_EQ(static_cast<Effect::EffectItemText*>(fresh->findItem(L"テキスト"))->text, L"");
    // A reset of a missing file is no error.
    define.resetDefaultSetting(*text);
}

TEST_F(EffectDefineTest, DefaultsFileIsReadOnceAndAMissingFileLeavesThePrototype)
{
    writeData("Default/ぼかし.effect", "");
    writeData("Default/テキスト.effect", "[Effect.0]\r\neffect.name=テキスト\r\nサイズ=12.5\r\n");
    Effect::EffectService& effects = start();
    Effect::EffectDefine& define = effects.findEffect(L"テキスト");
    EXPECT_EQ(define.loadDefaultSetting()->items[0]->toString(), "12.50");
    // Read once: a later change of the file is not seen until a save clears the flag.
    writeData("Default/テキスト.effect", "[Effect.0]\r\neffect.name=テキスト\r\nサイズ=99\r\n");
    EXPECT_EQ(define.loadDefaultSetting()->items[0]->toString(), "12.50");

    Effect::EffectDefine& figure = effects.findEffect(L"図形");
    // There is no file for the figure, so the prototype comes back as it was built. The flag is
    // set all the same, which means that a missing file counts as loaded.
    EXPECT_EQ(figure.loadDefaultSetting(), figure.prototype.get());
    EXPECT_TRUE(figure.defaultLoaded);
}

TEST_F(EffectDefineTest, ADamagedDefaultsFileIsLoggedAndNewEffectsAreStillMade)
{
    // A flag without digits stops the section reader before any item.
    writeData("Default/テキスト.effect", "[Effect.0]\r\neffect.name=テキスト\r\neffect.disable=x\r\nサイズ=12\r\n");
    Effect::EffectService& effects = start();
    Effect::EffectDefine& define = effects.findEffect(L"テキスト");
    // Drops the start-up lines, so that the warnings counted below come from the load alone.
    log.clear();
    Effect::EffectBase* prototype = nullptr;
    EXPECT_NO_THROW(prototype = define.loadDefaultSetting());
    ASSERT_EQ(prototype, define.prototype.get());
    // The size of 12 stands after the bad flag and is not reached, so the built-in 40.00 stays.
    EXPECT_EQ(prototype->items[0]->toString(), "40.00");
    std::vector<std::string> warnings;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning)
            warnings.push_back(line.function + " " + line.message);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], StartsWith("Effect::EffectDefine::loadDefaultSetting default setting not loaded ["));
}

TEST_F(EffectDefineTest, ASaveThatCannotBeWrittenThrowsAndLeavesTheDefaultsToBeReadAgain)
{
    Effect::EffectService& effects = start();
    Effect::EffectDefine& define = effects.findEffect(L"テキスト");
    // Loading first sets the flag even without a file. Otherwise the check after the failed save
    // would pass on a flag that had not been set.
    define.loadDefaultSetting();
    // A folder where the file should be: the new file cannot replace it.
    std::filesystem::create_directories(environment.data / "Default" / "テキスト.effect");
    std::shared_ptr<Effect::EffectBase> text = effects.createEffect(L"テキスト");
    // Only the fact that something is thrown is checked; the wording is left open.
    EXPECT_NE(TestSupport::thrownText([&] { define.saveDefaultSetting(*text); }), "(nothing thrown)");
    EXPECT_FALSE(define.defaultLoaded);
    EXPECT_TRUE(std::filesystem::is_directory(environment.data / "Default" / "テキスト.effect"));
}

} // namespace
} // namespace RegistryTest
