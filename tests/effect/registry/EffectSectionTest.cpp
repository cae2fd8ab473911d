/*
 * Checks that an effect written as an ini section and read back keeps its item values, and that
 * new effects start with the expected items and defaults. In a round trip makeIniSectionText()
 * gives the body, readSection() puts it through a real ini file into a fresh effect of the same
 * name, and the text of that effect has to match exactly. The bodies written out in full stand for
 * saved projects, so they pin key names, item order and number formats. A change to one of these
 * in an effect class shows up here as a difference in the text.
 */
#include "RegistryFixture.h"

#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/object/TextInput.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"

#include <gmock/gmock.h>

namespace RegistryTest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The names come in the order of effect.items, so ElementsAre() pins the order as well as the set
// of items.
std::vector<std::wstring> itemNames(const Effect::EffectBase& effect)
{
    std::vector<std::wstring> names;
    for (const Effect::EffectItem* item : effect.items)
        names.push_back(item->name);
    return names;
}

// The section body read back as an ini section.
void readSection(Effect::EffectBase& effect, const std::string& body)
{
    // The body has no section header of its own, so one is put in front. Going through a file
    // means that the parser's handling of line ends and UTF-8 names is covered too.
    System::IniFile file;
    TestSupport::TempFolder folder;
    const auto path = folder.write("effect.ini", "[Effect.0]\r\n" + body);
    file.loadFile(path.wstring());
    effect.loadIniSectionParameter(file.getSection("Effect.0"));
}

class EffectSectionTest : public RegistryFixture {
protected:
    // One made-up font is the whole list and the default as well, so the font of a text input
    // doesn't depend on what is installed on the machine.
    static void SetUpTestSuite() { Effect::EffectItemFontSelect::buildFontList({L"Test Sans"}, L"Test Sans"); }
};

TEST_F(EffectSectionTest, EveryEffectWritesItsSectionAndReadsItBack)
{
    Effect::EffectService& effects = start();
    // The loop goes over the registry itself, so a newly registered effect is covered without a
    // change here. It has to survive the round trip with its default values.
    for (const auto& [name, define] : effects.getEffects()) {
        SCOPED_TRACE(System::toUtf8String(name));
        std::shared_ptr<Effect::EffectBase> effect = effects.createEffect(name);
        const std::string body = effect->makeIniSectionText();
        // With position 0, rfind() can match only at the start of the text, so this is a test for
        // the prefix.
        EXPECT_EQ(body.rfind("effect.name=" + System::toUtf8String(name) + "\r\n", 0), 0u);
        // One line per item after the name.
        EXPECT_EQ(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')), effect->items.size() + 1);
        std::shared_ptr<Effect::EffectBase> copy = effects.createEffect(name);
        readSection(*copy, body);
        // Equal text alone would not be enough, since a written number is cut to a few decimals.
        // The items are therefore compared one by one as well.
        EXPECT_EQ(copy->makeIniSectionText(), body);
        ASSERT_EQ(copy->items.size(), effect->items.size());
        for (std::size_t i = 0; i < effect->items.size(); ++i)
            EXPECT_TRUE(copy->items[i]->isEqual(*effect->items[i])) << i;
    }
}

TEST_F(EffectSectionTest, ChangedValuesSurviveTheSection)
{
    Effect::EffectService& effects = start();
    std::shared_ptr<Effect::EffectBase> camera = effects.createEffect(L"カメラ制御");
    // The value differs from the default of -1024.00. With a default, a key that is ignored on
    // reading would go unnoticed.
    camera->findItem(L"Z")->fromString("-512.25");
    camera->findItem(L"対象レイヤー数")->fromString("3");
    std::shared_ptr<Effect::EffectBase> glow = effects.createEffect(L"グロー");
    glow->findItem(L"形状")->fromString("ライン");
    glow->findItem(L"光色")->fromString("ff8000");
    std::shared_ptr<Effect::EffectBase> option = effects.createEffect(L"カメラ制御オプション");
    option->findItem(L"オブジェクトの向き")->fromString("カメラの方を向く");

    for (const auto& effect : {camera, glow, option}) {
        std::shared_ptr<Effect::EffectBase> copy = effects.createEffect(effect->name);
        readSection(*copy, effect->makeIniSectionText());
        EXPECT_EQ(copy->makeIniSectionText(), effect->makeIniSectionText());
    }
    EXPECT_EQ(camera->findItem(L"Z")->toString(), "-512.25");
    // A select item is written as its label and held as a number: the label ライン stands for 6 here.
    EXPECT_EQ(static_cast<Effect::EffectItemSelect*>(glow->findItem(L"形状"))->value, 6);
    // The orientation that faces the camera is stored as 3.
    EXPECT_EQ(static_cast<Effect::EffectItemSelect*>(option->findItem(L"オブジェクトの向き"))->value, 3);
}

TEST_F(EffectSectionTest, ItemsInTheirDisplayOrderWithTheirDefaults)
{
    Effect::EffectService& effects = start();
    EXPECT_THAT(itemNames(*effects.createEffect(L"標準描画")),
                ElementsAre(L"X", L"Y", L"Z", L"Group", L"中心X", L"中心Y", L"中心Z", L"X軸回転", L"Y軸回転",
                            L"Z軸回転", L"拡大率", L"縦横比", L"透明度", L"合成モード"));
    EXPECT_THAT(itemNames(*effects.createEffect(L"映像再生")).back(), L"音量");
    EXPECT_THAT(itemNames(*effects.createEffect(L"カメラ制御")),
                ElementsAre(L"X", L"Y", L"Z", L"Group", L"目標X", L"目標Y", L"目標Z", L"Group2", L"目標レイヤー",
                            L"傾き", L"視野角", L"対象レイヤー数"));
    EXPECT_THAT(itemNames(*effects.createEffect(L"ぼかし")),
                ElementsAre(L"範囲", L"縦横比", L"光の強さ", L"サイズ固定"));
    EXPECT_THAT(itemNames(*effects.createEffect(L"扇クリッピング")),
                ElementsAre(L"中心X", L"中心Y", L"Group", L"基準角", L"範囲角", L"ぼかし", L"基準角を中央にする"));
    // Having no items is a valid case; the section of such an effect is just the name line.
    EXPECT_TRUE(effects.createEffect(L"直前オブジェクト")->items.empty());
    // The figure of a new figure input is figure 1.
    EXPECT_EQ(effects.createEffect(L"図形")->items[0]->toString(), "円");

    // Groups hold the coordinates just before them.
    std::shared_ptr<Effect::EffectBase> camera = effects.createEffect(L"カメラ制御");
    // findItem() returns a base class pointer, and the static_cast relies on Group2 being a number
    // group. The size is asserted before members[2] is read.
    auto* target = static_cast<Effect::EffectItemNumberGroup*>(camera->findItem(L"Group2"));
    ASSERT_EQ(target->members.size(), 3u);
    EXPECT_EQ(target->members[0]->name, L"目標X");
    EXPECT_EQ(target->members[2]->name, L"目標Z");
    EXPECT_EQ(camera->findItem(L"Z")->toString(), "-1024.00");

    // A light colour starts without a colour; a gradation's start colour with white.
    std::shared_ptr<Effect::EffectBase> bloom = effects.createEffect(L"発光");
    EXPECT_TRUE(static_cast<Effect::EffectItemColor*>(bloom->findItem(L"光色"))->unset);
    std::shared_ptr<Effect::EffectBase> gradation = effects.createEffect(L"グラデーション");
    auto* start = static_cast<Effect::EffectItemColor*>(gradation->findItem(L"開始色"));
    EXPECT_FALSE(start->unset);
    EXPECT_EQ(start->toString(), "ffffff");

    // The media inputs play a range of the file.
    std::shared_ptr<Effect::EffectBase> movie = effects.createEffect(L"動画ファイル");
    auto* position = static_cast<Effect::EffectItemNumber*>(movie->items[0]);
    EXPECT_EQ(position->movement, Effect::EffectService::playRangeMovement());
    EXPECT_EQ(position->kind, Effect::ItemKind::PlayPosition);
}

TEST_F(EffectSectionTest, OnlyTheParticleOutputNamesAnInput)
{
    Effect::EffectService& effects = start();
    // An effect without a default input gives null and is passed over, so a list with one entry
    // means that a single effect names an input.
    std::vector<std::wstring> pairing;
    for (const auto& [name, define] : effects.getEffects())
        if (const Effect::EffectDefine* input = define->prototype->getDefaultInput())
            pairing.push_back(name + L"→" + input->getName());
    EXPECT_THAT(pairing, ElementsAre(L"パーティクル出力→図形"));
}

// Projects saved while the outputs and the time control were still listed
// without drawing keep every item value when read by the real classes.
TEST_F(EffectSectionTest, SectionsSavedBeforeTheOutputsWereDrawnReadBackUnchanged)
{
    Effect::EffectService& effects = start();
    // Each number is different, so two swapped items would show. Scale and aspect ratio carry
    // three decimals and the coordinates two, and the text has to come back with just as many.
    const std::string drawing =
        "X=1.50\r\nY=2.50\r\nZ=3.50\r\nGroup=1\r\n中心X=4.50\r\n中心Y=5.50\r\n中心Z=6.50\r\n"
        "X軸回転=7.50\r\nY軸回転=8.50\r\nZ軸回転=9.50\r\n拡大率=10.500\r\n縦横比=11.500\r\n"
        "透明度=12.50\r\n合成モード=加算\r\n";
    // The basic output writes whole coordinates, X=2, where the standard drawing writes X=1.50.
    // The position of the time control holds two values and the name of a movement, so reading it
    // back also depends on that movement being registered.
    const std::vector<std::pair<const wchar_t*, std::string>> saved = {
        {L"標準描画", drawing},
        {L"映像再生", drawing + "音量=13.50\r\n"},
        {L"音声再生", "音量=1000.00\r\n左右=-2.50\r\n"},
        {L"基本出力", "X=2\r\nY=-3\r\nGroup=1\r\n拡大率=3.500\r\n透明度=4.50\r\n合成モード=差分\r\n"},
        {L"時間制御(オブジェクト)",
         "位置=0.000,100.000,直線移動(時間制御),0\r\n繰り返し=2\r\nコマ落ち=3\r\n"
         "対象レイヤー数=4\r\n"},
    };
    for (const auto& [name, items] : saved) {
        SCOPED_TRACE(System::toUtf8String(name));
        const std::string body = "effect.name=" + System::toUtf8String(name) + "\r\n" + items;
        std::shared_ptr<Effect::EffectBase> effect = effects.createEffect(name);
        readSection(*effect, body);
        EXPECT_EQ(effect->makeIniSectionText(), body);
    }
}

// The text input keeps the items of the row it replaces, and an effect made
// from the registry shares the prototype's script definition.
TEST_F(EffectSectionTest, TextSectionsSavedBeforeTheTextWasDrawnReadBackUnchanged)
{
    Effect::EffectService& effects = start();
    // In this literal the text item holds a backslash and an n, the form in which a section stores
    // a line break. After reading, the item has to hold a real line break between a and b.
    const std::string body =
        "effect.name=テキスト\r\nサイズ=72.00\r\n字間=1.50\r\n行間=-2.00\r\n表示速度=10.00\r\n"
        "フォント=Test Sans\r\n文字色=ff8000\r\n影・縁色=102030\r\n文字装飾=縁取り文字(太)\r\n"
        "文字揃え=縦書 中央[左]\r\nB=1\r\nI=0\r\nテキスト=a\\nb\r\n"
        "文字毎に個別オブジェクト=1\r\n移動座標上に表示=0\r\n"
        "オブジェクトの長さを自動調節=1\r\n";
    std::shared_ptr<Effect::EffectBase> effect = effects.createEffect(L"テキスト");
    readSection(*effect, body);
    EXPECT_EQ(effect->makeIniSectionText(), body);
    // The cast gives null if the registry made some other class under this name, even one whose
    // section text is the same.
    auto* text = dynamic_cast<Effect::TextInput*>(effect.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text.text, L"a\nb");
    auto* prototype = dynamic_cast<Effect::TextInput*>(effects.findEffect(L"テキスト").prototype.get());
    ASSERT_NE(prototype, nullptr);
    // Checked for null first, since two null pointers are equal and the comparison below would
    // then prove nothing about sharing.
    EXPECT_NE(text->commonResource, nullptr);
    EXPECT_EQ(text->commonResource, prototype->commonResource);
}

} // namespace
} // namespace RegistryTest
