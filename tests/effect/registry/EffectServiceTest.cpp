/*
 * Checks the registry of effects and movements as a whole: start-up, lookup, menu lists, dropped
 * files and failed registrations. Start-up registers the built-in movements, then the effects,
 * then aliases, movement presets and palettes, so the files it reads have to be in place before
 * start(). One counter numbers movements, effects and aliases in turn, and the number is the
 * default sort order. A lookup by name gives the definition, which holds the prototype, and
 * createEffect() makes a new instance. The collected log lines and message boxes show what was
 * registered, skipped or refused.
 */
#include "RegistryFixture.h"

#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/LineClipFilter.h"
#include "support/TestPaths.h"
#include "support/ThrownText.h"
#include "system/StringHelper.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

namespace RegistryTest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One expected row. The number is both the place in the registration and the default order. The
// last three fields are compared with getType(), getMedia() and getObjectClass(); for a movement
// they are not compared and stay 0.
struct Entry {
    int number;
    const wchar_t* name;
    int type; // 0 for a movement
    // 1 for video, 2 for audio, 3 for both, and 4 for the three filters that belong to a camera
    // alone.
    int media;
    // Equal to media except in rows 27, 28 and 73, which have the object classes 4, 5 and 5.
    int objectClass;
};

// The built-in registration table, row for row.
const std::vector<Entry> kTable = {
    {0, L"移動無し", 0, 0, 0},
    {1, L"再生範囲", 0, 0, 0},
    {2, L"直線移動", 0, 0, 0},
    {3, L"直線移動(時間制御)", 0, 0, 0},
    {4, L"補間移動", 0, 0, 0},
    {5, L"補間移動(時間制御)", 0, 0, 0},
    {6, L"ランダム移動", 0, 0, 0},
    {7, L"瞬間移動", 0, 0, 0},
    {8, L"移動量指定", 0, 0, 0},
    {9, L"動画ファイル", 1, 3, 3},
    {10, L"画像ファイル", 1, 1, 1},
    {11, L"音声ファイル", 1, 2, 2},
    {12, L"モデルファイル", 1, 1, 1},
    {13, L"テキスト", 1, 1, 1},
    {14, L"図形", 1, 1, 1},
    {15, L"シーン", 1, 3, 3},
    {16, L"フレームバッファ", 1, 1, 1},
    {17, L"オーディオバッファ", 1, 2, 2},
    {18, L"直前オブジェクト", 1, 1, 1},
    {19, L"標準描画", 2, 1, 1},
    {20, L"音声再生", 2, 2, 2},
    {21, L"映像再生", 2, 3, 3},
    {22, L"基本出力", 2, 1, 1},
    {23, L"パーティクル出力", 2, 1, 1},
    {24, L"部分フィルタ", 4, 1, 1},
    {25, L"グループ制御", 4, 1, 1},
    {26, L"グループ制御(音声)", 4, 2, 2},
    {27, L"カメラ制御", 4, 1, 4},
    {28, L"時間制御(オブジェクト)", 4, 3, 5},
    {29, L"音声波形表示", 1, 1, 1},
    {30, L"色調補正", 3, 1, 1},
    {31, L"グラデーション", 3, 1, 1},
    {32, L"単色化", 3, 1, 1},
    {33, L"特定色域変換", 3, 1, 1},
    {34, L"拡張色設定", 3, 1, 1},
    {35, L"クリッピング", 3, 1, 1},
    {36, L"斜めクリッピング", 3, 1, 1},
    {37, L"扇クリッピング", 3, 1, 1},
    {38, L"マスク", 3, 1, 1},
    {39, L"ぼかし", 3, 1, 1},
    {40, L"レンズブラー", 3, 1, 1},
    {41, L"放射ブラー", 3, 1, 1},
    {42, L"方向ブラー", 3, 1, 1},
    {43, L"境界ぼかし", 3, 1, 1},
    {44, L"グロー", 3, 1, 1},
    {45, L"発光", 3, 1, 1},
    {46, L"閃光", 3, 1, 1},
    {47, L"拡散光", 3, 1, 1},
    {48, L"ライト", 3, 1, 1},
    {49, L"色ずれ", 3, 1, 1},
    {50, L"縁取り", 3, 1, 1},
    {51, L"枠線", 3, 1, 1},
    {52, L"ドロップシャドウ", 3, 1, 1},
    {53, L"凸エッジ", 3, 1, 1},
    {54, L"クロマキー", 3, 1, 1},
    {55, L"ルミナンスキー", 3, 1, 1},
    {56, L"カラーキー", 3, 1, 1},
    {57, L"エッジ抽出", 3, 1, 1},
    {58, L"波紋", 3, 1, 1},
    {59, L"ラスター", 3, 1, 1},
    {60, L"極座標変換", 3, 1, 1},
    {61, L"ディスプレイスメントマップ", 3, 1, 1},
    {62, L"リサイズ", 3, 1, 1},
    {63, L"シャープ", 3, 1, 1},
    {64, L"ノイズ除去", 3, 1, 1},
    {65, L"インターレース解除", 3, 1, 1},
    {66, L"ノイズ", 3, 1, 1},
    {67, L"モザイク", 3, 1, 1},
    {68, L"オフスクリーン描画", 3, 1, 1},
    {69, L"画像ループ", 3, 1, 1},
    {70, L"オブジェクト分割", 3, 1, 1},
    {71, L"フェード", 3, 1, 1},
    {72, L"ワイプ", 3, 1, 1},
    {73, L"シーンチェンジ", 4, 1, 5},
    {74, L"振動", 3, 1, 1},
    {75, L"スクリプト制御", 3, 1, 1},
    {76, L"並行光源(カメラ制御)", 3, 4, 4},
    {77, L"環境光(カメラ制御)", 3, 4, 4},
    {78, L"ライトブルーム(カメラ制御)", 3, 4, 4},
    {79, L"材質設定(カメラ制御)", 3, 1, 1},
    {80, L"カメラ制御オプション", 3, 1, 1},
    {81, L"座標", 3, 1, 1},
    {82, L"拡大率", 3, 1, 1},
    {83, L"透明度", 3, 1, 1},
    {84, L"回転", 3, 1, 1},
    {85, L"領域拡張", 3, 1, 1},
    {86, L"反転", 3, 1, 1},
    {87, L"音量フェード", 3, 2, 2},
    {88, L"モノラル化", 3, 2, 2},
    {89, L"音量調整", 3, 2, 2},
};

// The names are copied into strings, so that they compare by content and not by the address that
// getName() returns.
std::vector<std::wstring> namesOf(const std::vector<Effect::EffectMenuDefine*>& list)
{
    std::vector<std::wstring> names;
    for (Effect::EffectMenuDefine* define : list)
        names.push_back(define->getName());
    return names;
}

// Matches the whole name: ぼかし is not found in a list that holds only 境界ぼかし.
bool contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class EffectServiceTest : public RegistryFixture {};

TEST_F(EffectServiceTest, CleanStartRegistersTheTableInOrderWithItsNumbersAndKindBytes)
{
    Effect::EffectService& effects = start();
    EXPECT_EQ(effects.getMovements().size(), 9u);
    EXPECT_EQ(effects.getEffects().size(), 81u);
    // The table runs from 0 to 89, 9 movements and 81 effects, so 90 is the number the next
    // registration will take.
    EXPECT_EQ(effects.getRegistrationCounter(), 90u);
    // A message box at this point would mean that a built-in registration had failed.
    EXPECT_TRUE(boxes.empty());

    // The dump of the registration order, row for row.
    for (const Entry& entry : kTable) {
        SCOPED_TRACE(System::toUtf8String(entry.name));
        if (entry.type == 0) {
            // A movement row has no type, media or object class, so the order is all there is to
            // compare. Going on to findEffect() with the name of a movement would throw.
            EXPECT_EQ(effects.findMovement(entry.name).order, entry.number);
            continue;
        }
        Effect::EffectDefine& define = effects.findEffect(entry.name);
        EXPECT_EQ(define.order, entry.number);
        EXPECT_EQ(define.getType(), entry.type);
        EXPECT_EQ(define.getMedia(), entry.media);
        EXPECT_EQ(define.getObjectClass(), entry.objectClass);
        EXPECT_EQ(define.hide, 0);
        EXPECT_STREQ(define.getName(), entry.name);
    }

    // The log lines in the same order: nine movements, then 81 effects.
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        // The presets and palettes loaded after the table log their own.
        if (line.message.rfind("register ", 0) != 0 || line.function.rfind("Effect::EffectService::", 0) != 0)
            continue;
        EXPECT_EQ(line.type, &System::Log::Type::info);
        lines.push_back(line.function + " " + line.message);
    }
    // The sizes have to agree before the loop, which uses one index for both lists.
    ASSERT_EQ(lines.size(), kTable.size());
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const std::string name = System::toUtf8String(kTable[i].name);
        // The line names the registering function too, so an entry that went in through the wrong
        // one of the two calls would show.
        EXPECT_EQ(lines[i], kTable[i].type == 0
                                ? "Effect::EffectService::registerMovement register movement [" + name + "]"
                                : "Effect::EffectService::registerEffect register effect [" + name + "]");
    }
}

// The README's list of what works names every built-in filter as the
// registry knows it, in quotes.
TEST_F(EffectServiceTest, TheReadmeNamesEveryBuiltInFilter)
{
    Effect::EffectService& effects = start();
    // Opened as binary, so that the UTF-8 bytes of the file are compared just as they are stored.
    std::ifstream file(TestSupport::sourceDir().parent_path() / "README.md", std::ios::binary);
    ASSERT_TRUE(file) << "README.md not found";
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int filters = 0;
    for (const auto& [name, define] : effects.getEffects()) {
        if (define->getType() != Effect::EffectType::Filter)
            continue;
        ++filters;
        // The quotes are part of the search. Without them ぼかし would be found inside 境界ぼかし, and a
        // missing entry would pass.
        const std::string quoted = "\"" + System::toUtf8String(name) + "\"";
        EXPECT_NE(readme.find(quoted), std::string::npos) << quoted << " is missing from README.md";
    }
    // The rows of type 3 are 30 to 72, 74 and 75, and 76 to 89: 43 + 2 + 14 = 59. The count also
    // shows that the loop didn't pass for want of filters.
    EXPECT_EQ(filters, 59);
}

TEST_F(EffectServiceTest, UnknownNamesThrowOrGiveNothing)
{
    Effect::EffectService& effects = start();
    // The three lookups fail in different ways: findEffect() throws and adds the name as a note,
    // findMovement() throws without a note, and createEffect() returns null.
    const std::string effect = TestSupport::thrownText([&] { effects.findEffect(L"x"); });
    EXPECT_THAT(effect, StartsWith("not found effect.\n\n[Note]\nx\n\n[Place]\nEffect::EffectService::findEffect()"));
    // The name is the note's text, never a format.
    EXPECT_THAT(TestSupport::thrownText([&] { effects.findEffect(L"%s%n"); }), HasSubstr("[Note]\n%s%n\n"));
    EXPECT_EQ(TestSupport::thrownText([&] { effects.findMovement(L"x"); }),
              "not found movement.\n\n[Place]\nEffect::EffectService::findMovement()");
    EXPECT_EQ(effects.createEffect(L"x"), nullptr);
    // Keys are exact.
    EXPECT_EQ(effects.createEffect(L"ぼかし "), nullptr);
}

TEST_F(EffectServiceTest, BuiltInFiltersKeepTheirClassesAndEveryInstanceSharesTheName)
{
    Effect::EffectService& effects = start();
    // The cast gives null if the name is bound to a different class.
    EXPECT_NE(dynamic_cast<Effect::BokashiFilter*>(effects.findEffect(L"ぼかし").prototype.get()), nullptr);
    // The lookup by class has to end at the same object as the lookup by name, not at an equal
    // copy.
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>(),
              effects.findEffect(L"扇クリッピング").prototype.get());
    EXPECT_NE(Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>(), nullptr);

    for (const wchar_t* name : {L"ぼかし", L"テキスト", L"シーンチェンジ"}) {
        SCOPED_TRACE(System::toUtf8String(name));
        Effect::EffectDefine& define = effects.findEffect(name);
        std::shared_ptr<Effect::EffectBase> made = effects.createEffect(name);
        ASSERT_NE(made, nullptr);
        // The instance must be an object of its own. If the prototype itself were handed out, a
        // change to one effect would alter the defaults of the next.
        EXPECT_NE(made.get(), define.prototype.get());
        EXPECT_TRUE(define.isDefineOf(*made));
        EXPECT_EQ(made->items.size(), define.prototype->items.size());
    }
    // A shell of one row is not the definition of another row.
    EXPECT_FALSE(effects.findEffect(L"テキスト").isDefineOf(*effects.createEffect(L"図形")));
    EXPECT_FALSE(effects.findEffect(L"ぼかし").isDefineOf(*effects.createEffect(L"扇クリッピング")));
}

TEST_F(EffectServiceTest, PublishedMovementsAreTheRegisteredPrototypesThatItemsUse)
{
    Effect::EffectService& effects = start();
    // Addresses are compared here, because number items hold their movement as a pointer; an equal
    // copy would not count as the same movement.
    EXPECT_EQ(Effect::EffectService::defaultMovement(), effects.findMovement(L"移動無し").prototype.get());
    EXPECT_EQ(Effect::EffectService::linearSpeedMovement(),
              effects.findMovement(L"直線移動(時間制御)").prototype.get());
    EXPECT_EQ(Effect::EffectService::playRangeMovement(), effects.findMovement(L"再生範囲").prototype.get());
    // The very prototypes new number items start with and their text form reads.
    EXPECT_EQ(Effect::EffectService::defaultMovement(), Effect::builtInMovements().front());
    EXPECT_EQ(Effect::findMovement(L"直線移動"), effects.findMovement(L"直線移動").prototype.get());
}

TEST_F(EffectServiceTest, KindBytesOfTheControlsThatSetTheirObjectClassApart)
{
    Effect::EffectService& effects = start();
    struct Case {
        const wchar_t* name;
        int type, media, objectClass;
    };
    for (const Case& c :
         {Case{L"カメラ制御", 4, 1, 4}, Case{L"時間制御(オブジェクト)", 4, 3, 5}, Case{L"シーンチェンジ", 4, 1, 5}}) {
        // The bytes are read from the prototype's own fields here, while the table test reads them
        // through the definition's getters.
        const Effect::EffectBase& prototype = *effects.findEffect(c.name).prototype;
        EXPECT_EQ(prototype.type, c.type);
        EXPECT_EQ(prototype.media, c.media);
        EXPECT_EQ(prototype.objectClass, c.objectClass);
    }
}

TEST_F(EffectServiceTest, LabelsDefaultToTheCategoryText)
{
    Effect::EffectService& effects = start();
    EXPECT_EQ(effects.findEffect(L"ぼかし").label, L"ぼかし");
    // The label is a category and may differ from the name. This one goes under クリッピング, 放射ブラー
    // shares its label with ぼかし, and 標準描画 has none.
    EXPECT_EQ(effects.findEffect(L"扇クリッピング").label, L"クリッピング");
    EXPECT_EQ(effects.findEffect(L"放射ブラー").label, L"ぼかし");
    EXPECT_EQ(effects.findEffect(L"グループ制御").label, L"オブジェクト制御");
    EXPECT_EQ(effects.findEffect(L"標準描画").label, L"");
    EXPECT_EQ(effects.findMovement(L"直線移動").label, L"");
    // Each label once, where the lowest order has it.
    std::vector<std::wstring> labels;
    // The list holds pointers, so the texts are copied before they are compared. Comparing
    // pointers would miss two equal labels at different addresses.
    for (const std::wstring* label : effects.getLabelList())
        labels.push_back(*label);
    // A set drops repeated texts, so its size equals that of the list only if no label occurs
    // twice.
    EXPECT_EQ(std::set<std::wstring>(labels.begin(), labels.end()).size(), labels.size());
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], L"オブジェクト制御"); // グループ制御, number 25
    EXPECT_EQ(labels[1], L"カスタムオブジェクト");
    EXPECT_EQ(labels[2], L"色調整");
}

TEST_F(EffectServiceTest, MenuListsFilterByTypeMediaAndObjectClass)
{
    writeData("Alias/Title.object", "[Effect.0]\r\neffect.name=テキスト\r\n");
    writeData("Alias/Soft.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    Effect::EffectService& effects = start();

    // The first argument picks the menu: 200 for what can be added as an object, 201 for filters,
    // and 0 for no such limit. A zero in the other two arguments likewise switches off the filter
    // by media or object class.
    const auto objects = namesOf(effects.getEffectMenuList(200, 0, 0));
    EXPECT_TRUE(contains(objects, L"テキスト"));
    EXPECT_TRUE(contains(objects, L"カメラ制御"));
    EXPECT_TRUE(contains(objects, L"パーティクル出力"));
    EXPECT_TRUE(contains(objects, L"Title"));
    EXPECT_FALSE(contains(objects, L"標準描画"));
    EXPECT_FALSE(contains(objects, L"ぼかし"));
    EXPECT_FALSE(contains(objects, L"Soft"));
    // Inputs are the numbers 9 to 18 and 29, controls are 24 to 28 and 73. With the alias and the
    // particle output that makes 19; the outputs 19 to 22 are not offered.
    EXPECT_EQ(objects.size(), 11u + 6u + 1u + 1u); // inputs, controls, the object alias, the particle output

    const auto filters = namesOf(effects.getEffectMenuList(201, 0, 0));
    EXPECT_TRUE(contains(filters, L"ぼかし"));
    EXPECT_TRUE(contains(filters, L"Soft"));
    EXPECT_FALSE(contains(filters, L"Title"));
    EXPECT_FALSE(contains(filters, L"シーンチェンジ"));
    // The built-in filters and the alias Soft make 60.
    EXPECT_EQ(filters.size(), 59u + 1u);

    // Media 1: video and video-and-audio entries; media 3 also audio; 4 camera only.
    const auto video = namesOf(effects.getEffectMenuList(0, 1, 0));
    EXPECT_TRUE(contains(video, L"動画ファイル"));
    EXPECT_FALSE(contains(video, L"音声ファイル"));
    EXPECT_FALSE(contains(video, L"並行光源(カメラ制御)"));
    const auto both = namesOf(effects.getEffectMenuList(0, 3, 0));
    EXPECT_TRUE(contains(both, L"音声ファイル"));
    EXPECT_TRUE(contains(both, L"動画ファイル"));
    EXPECT_FALSE(contains(both, L"並行光源(カメラ制御)"));
    EXPECT_THAT(namesOf(effects.getEffectMenuList(0, 4, 0)),
                ElementsAre(L"並行光源(カメラ制御)", L"環境光(カメラ制御)", L"ライトブルーム(カメラ制御)"));

    // Sorted by order; the aliases follow the built-in entries.
    const auto all = effects.getEffectMenuList(0, 0, 0);
    // These are the 81 effects and the two aliases. Movements are kept in a list of their own.
    ASSERT_EQ(all.size(), 83u);
    EXPECT_TRUE(
        std::is_sorted(all.begin(), all.end(), [](const auto* a, const auto* b) { return a->order < b->order; }));
    // The numbers 0 to 8 went to the movements, so the first effect has 9.
    EXPECT_EQ(all.front()->order, 9);
    // Index 81 is the first place after the 81 built-in effects. Aliases go on counting from 90,
    // object aliases before effect aliases, so Title takes 90 although Soft sorts before it by
    // name.
    EXPECT_EQ(all[81]->order, 90);
    EXPECT_STREQ(all[81]->getName(), L"Title");
    EXPECT_STREQ(all[82]->getName(), L"Soft");
    // An alias takes the kind bytes of its first effect.
    EXPECT_EQ(all[81]->getMedia(), 1);
    // An alias has 100 as its type if it comes from an .object file and 101 if it comes from an
    // .effect file, well apart from the types 1 to 4 of the built-in effects.
    EXPECT_EQ(all[81]->getType(), 100);
    EXPECT_EQ(all[82]->getType(), 101);
}

TEST_F(EffectServiceTest, AnAliasThatCannotBeTypedIsLeftOutWithAWarning)
{
    // The files cover four cases: a name that isn't registered, a section without a name, no
    // section at all, and a complete alias.
    writeData("Alias/Broken.object", "[Effect.0]\r\neffect.name=消えた効果\r\n");
    writeData("Alias/NoName.object", "[Effect.0]\r\nlayer=1\r\n");
    writeData("Alias/Empty.object", "");
    writeData("Alias/Good.object", "[Effect.0]\r\neffect.name=図形\r\n");
    Effect::EffectService& effects = start();
    // The aliases were enrolled at start-up, but their first effect is looked up only when a list
    // is asked for. With the log cleared here, the warnings below come from that request.
    log.clear();

    const auto objects = namesOf(effects.getEffectMenuList(200, 1, 0));
    EXPECT_TRUE(contains(objects, L"Good"));
    EXPECT_FALSE(contains(objects, L"Broken"));
    EXPECT_FALSE(contains(objects, L"NoName"));
    // No section Effect.0: media 0, so only lists without a media filter offer it.
    EXPECT_FALSE(contains(objects, L"Empty"));
    std::vector<std::string> warnings;
    // The warnings are collected before the second list is requested, so anything that request
    // logs is not counted.
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning)
            warnings.push_back(line.message);
    EXPECT_TRUE(contains(namesOf(effects.getEffectMenuList(200, 0, 0)), L"Empty"));
    // Two warnings for three incomplete files: Empty counts as an alias without a kind, not as an
    // error.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_THAT(warnings[0], StartsWith("alias skipped [Broken]"));
    EXPECT_THAT(warnings[0], HasSubstr("not found effect."));
    EXPECT_THAT(warnings[1], StartsWith("alias skipped [NoName]"));
    EXPECT_THAT(warnings[1], HasSubstr("ini file parameter undefined."));
}

TEST_F(EffectServiceTest, MovementListLeavesThePlayRangeToTheCallback)
{
    Effect::EffectService& effects = start();
    std::vector<std::wstring> names;
    for (auto* define : effects.getMovementList())
        names.push_back(define->getName());
    EXPECT_THAT(names, ElementsAre(L"移動無し", L"直線移動", L"直線移動(時間制御)", L"補間移動", L"補間移動(時間制御)",
                                   L"ランダム移動", L"瞬間移動", L"移動量指定"));
    // The callback adds to the list before it is sorted. The play range is pushed at the end and
    // still comes out at index 1, because its order is 1.
    const auto withRange = effects.getMovementList(
        [&](std::vector<Effect::MovementDefine*>& list) { list.push_back(&effects.findMovement(L"再生範囲")); });
    ASSERT_EQ(withRange.size(), 9u);
    EXPECT_STREQ(withRange[1]->getName(), L"再生範囲");
}

TEST_F(EffectServiceTest, StartUpLoadsPresetsAfterAliasesAndPalettesLast)
{
    // One preset file lies among the shipped files and the other in the Default folder; the sorted
    // list has to show the entries of both.
    environment.writeShipped("preset.params", "in=0,0,1,1\r\nout=1,1,0,0\r\n");
    writeData("Default/soft.params", "params=0.25,0.1,0.25,0.1\r\n");
    writeData("Default/mine.palette", "0=ff8000|orange\r\n");
    writeData("Alias/one.effect", "[Effect.0]\r\neffect.name=ぼかし\r\n");
    Effect::EffectService& effects = start();
    std::vector<std::wstring> presets;
    for (const auto* preset : effects.getMovementParamsManager().getSortedList())
        presets.push_back(preset->name);
    EXPECT_THAT(presets, ElementsAre(L"in", L"out", L"soft"));
    // A folder with a palette gets no "default" one.
    ASSERT_EQ(effects.getPaletteManager().getSortedPaletteList().size(), 1u);
    Effect::Palette::Color orange;
    // The colour comes back through the second argument, while the return value only says whether
    // the name was found.
    EXPECT_TRUE(effects.getPaletteManager().findPresetColor(L"orange", orange));
    // The global access has to lead to the manager of this service, the one that was just filled.
    EXPECT_EQ(Effect::PaletteManager::current(), &effects.getPaletteManager());

    // Picks the lines of three kinds out of the whole log and keeps their sequence, which is the
    // order of loading.
    std::vector<std::string> order;
    for (const auto& line : log.lines())
        if (line.message.rfind("register alias", 0) == 0 || line.message.rfind("register movement params", 0) == 0 ||
            line.message.rfind("register palette", 0) == 0)
            order.push_back(line.message);
    EXPECT_THAT(order,
                ElementsAre("register alias [one]", "register movement params [in]", "register movement params [out]",
                            "register movement params [soft]", "register palette [mine]"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EffectServiceTest, OutputEffectFollowsTheInputsMedia)
{
    Effect::EffectService& effects = start();
    struct Case {
        const wchar_t* input;
        const wchar_t* output;
    };
    // Media 1 leads to 標準描画, 2 to 音声再生 and 3 to 映像再生. The frame buffer has media 1 as well but
    // gets 基本出力, so media alone doesn't decide.
    for (const Case& c :
         {Case{L"フレームバッファ", L"基本出力"}, Case{L"画像ファイル", L"標準描画"},
          Case{L"動画ファイル", L"映像再生"}, Case{L"音声ファイル", L"音声再生"}, Case{L"テキスト", L"標準描画"}})
        EXPECT_STREQ(effects.getOutputEffect(effects.findEffect(c.input)).getName(), c.output)
            << System::toUtf8String(c.input);
    // This is a filter with media 4 and not an input, so the call throws instead of settling for
    // some output.
    EXPECT_THAT(TestSupport::thrownText([&] { effects.getOutputEffect(effects.findEffect(L"並行光源(カメラ制御)")); }),
                StartsWith("invalid input effect type."));
}

TEST_F(EffectServiceTest, DroppedFilesByKind)
{
    Effect::EffectService& effects = start();
    // The extension is in capitals, so the check also shows that its case doesn't matter.
    writeData("drop/notes.TXT", "hello");
    const std::wstring folder = (environment.data / "drop").wstring();
    EXPECT_TRUE(effects.isInputFile(folder + L"/notes.TXT"));
    EXPECT_STREQ(effects.getInputEffectName(folder + L"/notes.TXT"), L"テキスト");
    EXPECT_FALSE(effects.isInputFile(folder + L"/unknown.xyz"));
    // A file of an unknown kind gives null rather than an exception, so a caller has to check the
    // name before using it.
    EXPECT_EQ(effects.getInputEffectName(folder + L"/unknown.xyz"), nullptr);
    // A figure document that cannot be read is no input.
    writeData("drop/broken.svg", "not svg");
    // The unreadable file is still accepted here and refused in the next check. A true result from
    // isInputFile() therefore doesn't promise that there is an effect name.
    EXPECT_TRUE(effects.isInputFile(folder + L"/broken.svg"));
    EXPECT_EQ(effects.getInputEffectName(folder + L"/broken.svg"), nullptr);
}

TEST_F(EffectServiceTest, OldScriptNamesMapThroughTheEffectConfiguration)
{
    // The second entry maps an old name to a new one that isn't registered, which is the failing
    // case below.
    environment.writeUser("effect.conf", "[OldScript]\r\n旧ぼかし=ぼかし\r\n旧不明=新不明\r\n");
    Effect::EffectService& effects = start();
    EXPECT_EQ(effects.getOldScriptName(L"旧ぼかし"), L"ぼかし");
    // A name without an entry comes back unchanged, so current names can take the same path as old
    // ones.
    EXPECT_EQ(effects.getOldScriptName(L"他"), L"他");
    EXPECT_EQ(&effects.findSkoEffect(L"旧ぼかし"), &effects.findEffect(L"ぼかし"));
    EXPECT_EQ(&effects.findSkoEffect(L"テキスト"), &effects.findEffect(L"テキスト"));
    // The note holds the mapped name and not the old one, which shows that the mapping comes
    // before the lookup.
    EXPECT_THAT(TestSupport::thrownText([&] { effects.findSkoEffect(L"旧不明"); }),
                StartsWith("not found effect.\n\n[Note]\n新不明\n"));
}

// ---- registration failures

struct ThrowingEffect : Effect::EffectBase {
    // No object comes out of this constructor, so create() is not reached and its null result
    // doesn't matter.
    ThrowingEffect() : EffectBase(L"壊れた効果", 3, 1) { throw std::runtime_error("shader build failed"); }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// Can be constructed without trouble and fails in createResource(), one step later than
// ThrowingEffect. The two lie on either side of the point where a registration takes its number.
struct FailingResourceEffect : Effect::EffectBase {
    FailingResourceEffect() : EffectBase(L"資源の無い効果", 3, 1) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FailingResourceEffect>(); }
    void createResource() override { throw std::runtime_error("no shader"); }
};

TEST_F(EffectServiceTest, FailedRegistrationsAreReportedAndSkipped)
{
    Effect::EffectService& effects = start();
    // The checks below count from this value and not from 90, so they hold however many entries
    // start-up has registered.
    const std::uint32_t before = effects.getRegistrationCounter();

    // A duplicate consumes its number; the first entry stays.
    Effect::EffectBase* blur = effects.findEffect(L"ぼかし").prototype.get();
    // The definition is already there, so the result is null. The comparison with blur then shows
    // that the first prototype was neither replaced nor rebuilt.
    EXPECT_EQ(effects.registerEffect<Effect::BokashiFilter>(), nullptr);
    EXPECT_EQ(effects.findEffect(L"ぼかし").prototype.get(), blur);
    EXPECT_EQ(effects.registerMovement<Effect::LinearMove>(), nullptr);
    // Effects and movements draw on the same counter, so one refused duplicate of each makes 2.
    EXPECT_EQ(effects.getRegistrationCounter(), before + 2);

    // Resources that cannot be built: the number is taken, nothing enters.
    EXPECT_EQ(effects.registerEffect<FailingResourceEffect>(), nullptr);
    EXPECT_EQ(effects.findPrototype(L"資源の無い効果"), nullptr);
    // The number isn't given back, so such a failure leaves a gap in the orders of later entries.
    EXPECT_EQ(effects.getRegistrationCounter(), before + 3);
    // A constructor that throws fails before it takes a number.
    EXPECT_EQ(effects.registerEffect<ThrowingEffect>(), nullptr);
    EXPECT_EQ(effects.getRegistrationCounter(), before + 3);

    // There is one box for each of the four failures, in the order of the calls.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "Failed to register effect. [ぼかし]\n\nDuplicate effects with the same key exist.");
    EXPECT_EQ(boxes[1], "Failed to register movement. [直線移動]\n\nDuplicate movements with the same key exist.");
    // A duplicate is reported by its registered name, but this failure and the next by the name of
    // the class. What stands in front of the class name is left open.
    EXPECT_THAT(boxes[2], StartsWith("Failed to register effect. ["));
    EXPECT_THAT(boxes[2], HasSubstr("FailingResourceEffect]\n\nno shader"));
    EXPECT_THAT(boxes[3], HasSubstr("ThrowingEffect]\n\nshader build failed"));
}

} // namespace
} // namespace RegistryTest
