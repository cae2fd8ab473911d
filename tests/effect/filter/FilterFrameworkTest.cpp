// The shape every built-in filter follows: resources made once and shared,
// the image passed on, grown or ended, and the constant layouts the passes
// write.

#include "effect/EffectItemColor.h"
#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/AudioFadeFilter.h"
#include "effect/filter/AudioMonoFilter.h"
#include "effect/filter/AudioVolume.h"
#include "effect/filter/BasicAlpha.h"
#include "effect/filter/BasicAngle.h"
#include "effect/filter/BasicExpand.h"
#include "effect/filter/BasicInvert.h"
#include "effect/filter/BasicMove.h"
#include "effect/filter/BasicScale.h"
#include "effect/filter/BevelFilter.h"
#include "effect/filter/BloomFilter.h"
#include "effect/filter/BlurDirectionFilter.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/BokehFilter.h"
#include "effect/filter/BorderBlurFilter.h"
#include "effect/filter/BorderFilter.h"
#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ClipFilter.h"
#include "effect/filter/ColorChangeFilter.h"
#include "effect/filter/ColorFilter.h"
#include "effect/filter/ColorKeyFilter.h"
#include "effect/filter/ColorShiftFilter.h"
#include "effect/filter/DeinterlaceFilter.h"
#include "effect/filter/DiffusionFilter.h"
#include "effect/filter/DisplacementFilter.h"
#include "effect/filter/DropShadowFilter.h"
#include "effect/filter/EdgeFilter.h"
#include "effect/filter/ExpandedColorFilter.h"
#include "effect/filter/FadeFilter.h"
#include "effect/filter/FilterPass.h"
#include "effect/filter/FlashFilter.h"
#include "effect/filter/FrameLineFilter.h"
#include "effect/filter/GlowFilter.h"
#include "effect/filter/GradationFilter.h"
#include "effect/filter/LightFilter.h"
#include "effect/filter/LineClipFilter.h"
#include "effect/filter/LuminanceKeyFilter.h"
#include "effect/filter/MaskFilter.h"
#include "effect/filter/MonochromeFilter.h"
#include "effect/filter/MosaicFilter.h"
#include "effect/filter/NoiseFilter.h"
#include "effect/filter/NoiseReductionFilter.h"
#include "effect/filter/PolarFilter.h"
#include "effect/filter/RasterFilter.h"
#include "effect/filter/ResizeFilter.h"
#include "effect/filter/RippleFilter.h"
#include "effect/filter/ShapeFilter.h"
#include "effect/filter/WipeFilter.h"
#include "media/ShaderCompile.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"

#include "support/FilterTest.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using TestSupport::Picture;

// The fixture adds one templated check to the shared filter fixture. Most tests here compare
// prototypes, saved text or shader layouts with literal tables, and just two of them run a filter
// on an image.
class FilterFrameworkTest : public TestSupport::FilterTest {
protected:
    // It is static, so it can use nothing that needs a fixture object. It must return void because
    // the ASSERT macros inside leave the function with a plain return.
    template <typename T>
    static void expectSharedResource();
};

// The check compares the registered prototype of T with a newly made filter of the same type. They
// must be two objects that point at one resource. A failed ASSERT ends this helper and not the
// calling test, so the remaining filter types are still checked.
template <typename T>
void FilterFrameworkTest::expectSharedResource()
{
    // The prototype is used through a plain pointer and is not freed here. It outlives this call,
    // so the values read from it must not depend on which test ran first.
    auto* prototype = Effect::EffectService::getDefaultEffect<T>();
    ASSERT_TRUE(prototype->getCommonResource());
    // The count is taken before the filter exists, because only the difference matters. Other
    // holders of the resource may already be counted, so no fixed number can be expected here.
    const long before = prototype->getCommonResource().use_count();
    auto filter = makeFilter<T>();
    ASSERT_TRUE(filter);
    // Without this line the two checks below could be met by handing out the prototype itself. A
    // new filter has to be a separate object, since its item values are changed independently.
    EXPECT_NE(filter.get(), prototype);
    EXPECT_EQ(filter->getCommonResource(), prototype->getCommonResource());
    // The new filter must hold exactly one more reference, so a count of 3 before becomes 4 now. A
    // filter that built its own resource would leave it at 3, and one that kept a second copy
    // would give 5. The filter must still be alive here, as its destruction gives the reference
    // back.
    EXPECT_EQ(prototype->getCommonResource().use_count(), before + 1);
}

// A filter type belongs in this list when its prototype carries a common resource. The helper
// first asserts that the resource is not null, so a type without one fails at once.
TEST_F(FilterFrameworkTest, EffectsMadeAfterStartUpShareThePrototypesResources)
{
    expectSharedResource<Effect::BokashiFilter>();
    expectSharedResource<Effect::BorderBlurFilter>();
    expectSharedResource<Effect::BlurFilter>();
    expectSharedResource<Effect::BlurDirectionFilter>();
    expectSharedResource<Effect::BokehFilter>();
    expectSharedResource<Effect::DiffusionFilter>();
    expectSharedResource<Effect::LightFilter>();
    expectSharedResource<Effect::GlowFilter>();
    expectSharedResource<Effect::ColorShiftFilter>();
    expectSharedResource<Effect::ColorFilter>();
    expectSharedResource<Effect::MonochromeFilter>();
    expectSharedResource<Effect::GradationFilter>();
    expectSharedResource<Effect::ColorChangeFilter>();
    expectSharedResource<Effect::ChromaKeyFilter>();
    expectSharedResource<Effect::ColorKeyFilter>();
    expectSharedResource<Effect::LuminanceKeyFilter>();
    expectSharedResource<Effect::BasicInvert>();
    expectSharedResource<Effect::LineClipFilter>();
    expectSharedResource<Effect::AngleClipFilter>();
    expectSharedResource<Effect::BevelFilter>();
    expectSharedResource<Effect::EdgeFilter>();
    expectSharedResource<Effect::ShapeFilter>();
    expectSharedResource<Effect::BorderFilter>();
    expectSharedResource<Effect::FrameLineFilter>();
    expectSharedResource<Effect::MaskFilter>();
    expectSharedResource<Effect::NoiseFilter>();
    expectSharedResource<Effect::NoiseReductionFilter>();
    expectSharedResource<Effect::MosaicFilter>();
    expectSharedResource<Effect::DeinterlaceFilter>();
    expectSharedResource<Effect::RasterFilter>();
    expectSharedResource<Effect::RippleFilter>();
    expectSharedResource<Effect::PolarFilter>();
    expectSharedResource<Effect::DisplacementFilter>();
}

// The table fixes the name, kind and position of every item in these filters. Item names are also
// the keys in saved sections, and the items are written in this order, so renaming or moving one
// changes the text of saved projects. Such a change has to be made here on purpose.
TEST_F(FilterFrameworkTest, ClippingBasicBevelEdgeAndSharpenFiltersHaveTheirKindCategoryAndItems)
{
    using namespace Effect::ItemKind;
    // One row holds a borrowed prototype, the category text and the item list as pairs of name and
    // kind. The order of the pairs is part of the expectation.
    struct Expected {
        Effect::EffectBase* effect;
        const wchar_t* category;
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
    };
    // The four margins are common to the clipping and the area expansion filters, which differ in
    // the check box that follows them.
    const std::vector<std::pair<std::wstring, std::uint8_t>> margins = {
        {L"上", Number}, {L"下", Number}, {L"左", Number}, {L"右", Number}};
    // The lambda copies the margins before appending, so the first call leaves the list unchanged
    // for the second. Each result therefore has five entries, four numbers and then one check box.
    const auto withCheck = [&](const wchar_t* check) {
        auto items = margins;
        items.emplace_back(check, Check);
        return items;
    };
    // Every prototype is looked up while the table is being built. A filter that is not registered
    // throws here, before the first row is compared, so the whole test fails rather than a single
    // row.
    const Expected table[] = {
        {Effect::EffectService::getDefaultEffect<Effect::ClipFilter>(), L"クリッピング",
         withCheck(L"中心の位置を変更")},
        {Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>(),
         L"クリッピング",
         {{L"中心X", Number},
          {L"中心Y", Number},
          {L"Group", NumberGroup},
          {L"角度", Number},
          {L"ぼかし", Number},
          {L"幅", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>(),
         L"クリッピング",
         {{L"中心X", Number},
          {L"中心Y", Number},
          {L"Group", NumberGroup},
          {L"基準角", Number},
          {L"範囲角", Number},
          {L"ぼかし", Number},
          {L"基準角を中央にする", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::BasicMove>(),
         L"基本効果",
         {{L"X", Number}, {L"Y", Number}, {L"Z", Number}, {L"Group", NumberGroup}}},
        {Effect::EffectService::getDefaultEffect<Effect::BasicScale>(),
         L"基本効果",
         {{L"拡大率", Number}, {L"X", Number}, {L"Y", Number}, {L"Z", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::BasicAlpha>(), L"基本効果", {{L"透明度", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::BasicAngle>(),
         L"基本効果",
         {{L"X", Number}, {L"Y", Number}, {L"Z", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::BasicExpand>(), L"基本効果", withCheck(L"塗りつぶし")},
        {Effect::EffectService::getDefaultEffect<Effect::BasicInvert>(),
         L"基本効果",
         {{L"上下反転", Check},
          {L"左右反転", Check},
          {L"輝度反転", Check},
          {L"色相反転", Check},
          {L"透明度反転", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::BevelFilter>(),
         L"装飾",
         {{L"幅", Number}, {L"高さ", Number}, {L"角度", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::EdgeFilter>(),
         L"抽出",
         {{L"強さ", Number},
          {L"しきい値", Number},
          {L"色", Color},
          {L"輝度エッジを抽出", Check},
          {L"透明度エッジを抽出", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::ShapeFilter>(),
         L"加工",
         {{L"強さ", Number}, {L"範囲", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::BorderFilter>(),
         L"装飾",
         {{L"サイズ", Number}, {L"ぼかし", Number}, {L"縁色", Color}, {L"パターン画像", File}}},
        {Effect::EffectService::getDefaultEffect<Effect::FrameLineFilter>(),
         L"装飾",
         {{L"X", Number},
          {L"Y", Number},
          {L"サイズ", Number},
          {L"丸み", Number},
          {L"枠色", Color},
          {L"パターン画像", File}}},
        {Effect::EffectService::getDefaultEffect<Effect::DropShadowFilter>(),
         L"装飾",
         {{L"X", Number},
          {L"Y", Number},
          {L"濃さ", Number},
          {L"拡散", Number},
          {L"影色", Color},
          {L"影を別オブジェクトで描画", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::MaskFilter>(),
         L"クリッピング",
         {{L"X", Number},
          {L"Y", Number},
          {L"Group", NumberGroup},
          {L"回転", Number},
          {L"サイズ", Number},
          {L"縦横比", Number},
          {L"ぼかし", Number},
          {L"マスクの種類", MaskSelect},
          {L"シーンの長さを合わせる", Check},
          {L"マスクの反転", Check},
          {L"元のサイズに合わせる", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::FadeFilter>(),
         L"切り替え効果",
         {{L"イン", Number}, {L"アウト", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::WipeFilter>(),
         L"切り替え効果",
         {{L"イン", Number},
          {L"アウト", Number},
          {L"ぼかし", Number},
          {L"ワイプの種類", Select},
          {L"縦横比固定", Check},
          {L"反転(イン)", Check},
          {L"反転(アウト)", Check}}},
    };
    for (const auto& expected : table) {
        // The trace adds the effect's name to any failure below. Without it a mismatch in the loop
        // would not tell which row it came from.
        SCOPED_TRACE(testing::PrintToString(std::wstring(expected.effect->name)));
        // The category is a wide character pointer, so it is compared by its characters. A plain
        // equality check would compare addresses, and equal literals in two source files need not
        // share one.
        EXPECT_STREQ(expected.effect->category, expected.category);
        EXPECT_EQ(expected.effect->type, Effect::EffectType::Filter);
        EXPECT_EQ(expected.effect->media, Effect::EffectMedia::Video);
        EXPECT_EQ(expected.effect->objectClass, Effect::EffectMedia::Video);
        // The live items are reduced to the same pairs as the table holds. One vector comparison
        // then covers the count, the order, the names and the kinds, and a failure prints both
        // lists.
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
        for (const auto* item : expected.effect->items)
            items.emplace_back(item->name, item->kind);
        EXPECT_EQ(items, expected.items);
    }
    // The position handles move the grouped centre or position.
    auto* move = Effect::EffectService::getDefaultEffect<Effect::BasicMove>();
    // The addresses of the members are compared, not their values, so a list of copies would fail
    // even with equal numbers. The group switch, the fourth item in the table, is not a number and
    // does not appear in the list.
    EXPECT_EQ(move->positionItems(), (std::vector<Effect::EffectItemNumber*>{&move->x, &move->y, &move->z}));
    auto* line = Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>();
    // Angle, blur and width are number items too, but they must stay out of this list. Returning
    // every number item of the filter would fail here with five entries instead of two.
    EXPECT_EQ(line->positionItems(), (std::vector<Effect::EffectItemNumber*>{&line->centerX, &line->centerY}));
    auto* fan = Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>();
    EXPECT_EQ(fan->positionItems(), (std::vector<Effect::EffectItemNumber*>{&fan->centerX, &fan->centerY}));
}

// The same comparison as for the clipping and basic filters is made here, followed by the starting
// values of some items. Those values are read from the shared prototypes, so code that changes a
// prototype's items in place can make the end of this test fail.
TEST_F(FilterFrameworkTest, LightFiltersAndTheLensBlurHaveTheirKindCategoryAndItems)
{
    using namespace Effect::ItemKind;
    struct Expected {
        Effect::EffectBase* effect;
        const wchar_t* category;
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
    };
    // The item kind separates fields that look alike to a user. A colour that may be empty is
    // ColorUnset while the one of ライト is Color, and the seed and the ripple counts are Integer
    // while most sliders are Number.
    const Expected table[] = {
        {Effect::EffectService::getDefaultEffect<Effect::BloomFilter>(),
         L"光効果",
         {{L"強さ", Number},
          {L"拡散", Number},
          {L"しきい値", Number},
          {L"拡散速度", Number},
          {L"光色", ColorUnset},
          {L"サイズ固定", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::FlashFilter>(),
         L"光効果",
         {{L"強さ", Number},
          {L"X", Number},
          {L"Y", Number},
          {L"合成モード", Select},
          {L"光色", ColorUnset},
          {L"サイズ固定", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::DiffusionFilter>(),
         L"光効果",
         {{L"強さ", Number}, {L"拡散", Number}, {L"サイズ固定", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::LightFilter>(),
         L"光効果",
         {{L"強さ", Number}, {L"拡散", Number}, {L"比率", Number}, {L"逆光", Check}, {L"色", Color}}},
        {Effect::EffectService::getDefaultEffect<Effect::GlowFilter>(),
         L"光効果",
         {{L"強さ", Number},
          {L"拡散", Number},
          {L"角度", Number},
          {L"しきい値", Number},
          {L"比率", Number},
          {L"ぼかし", Number},
          {L"形状", Select},
          {L"光色", ColorUnset},
          {L"光成分のみ", Check},
          {L"サイズ固定", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::ColorShiftFilter>(),
         L"光効果",
         {{L"ずれ幅", Number}, {L"角度", Number}, {L"強さ", Number}, {L"色ずれの種類", Select}}},
        {Effect::EffectService::getDefaultEffect<Effect::BokehFilter>(),
         L"ぼかし",
         {{L"範囲", Number}, {L"光の強さ", Number}, {L"形状", Select}, {L"サイズ固定", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::NoiseFilter>(),
         L"加工",
         {{L"強さ", Number},
          {L"速度X", Number},
          {L"速度Y", Number},
          {L"変化速度", Number},
          {L"周期X", Number},
          {L"周期Y", Number},
          {L"しきい値", Number},
          {L"シード", Integer},
          {L"合成モード", Select},
          {L"ノイズの種類", Select}}},
        {Effect::EffectService::getDefaultEffect<Effect::NoiseReductionFilter>(),
         L"加工",
         {{L"強さ", Number}, {L"範囲", Number}, {L"しきい値", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::MosaicFilter>(), L"加工", {{L"サイズ", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::ResizeFilter>(),
         L"変形",
         {{L"拡大率", Number},
          {L"X", Number},
          {L"Y", Number},
          {L"補間なし", Check},
          {L"ピクセル数でサイズ指定", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::DeinterlaceFilter>(), L"加工", {{L"解除方法", Select}}},
        {Effect::EffectService::getDefaultEffect<Effect::RasterFilter>(),
         L"変形",
         {{L"横幅", Number}, {L"高さ", Number}, {L"周期", Number}, {L"縦ラスター", Check}, {L"ランダム振幅", Check}}},
        {Effect::EffectService::getDefaultEffect<Effect::RippleFilter>(),
         L"変形",
         {{L"中心X", Number},
          {L"中心Y", Number},
          {L"Group", NumberGroup},
          {L"幅", Number},
          {L"高さ", Number},
          {L"速度", Number},
          {L"波紋数", Integer},
          {L"波紋間隔", Integer},
          {L"増幅減衰回数", Integer}}},
        {Effect::EffectService::getDefaultEffect<Effect::PolarFilter>(),
         L"変形",
         {{L"中心幅", Number}, {L"拡大率", Number}, {L"回転", Number}, {L"渦巻", Number}}},
        {Effect::EffectService::getDefaultEffect<Effect::DisplacementFilter>(),
         L"変形",
         {{L"X", Number},
          {L"Y", Number},
          {L"Group", NumberGroup},
          {L"回転", Number},
          {L"サイズ", Number},
          {L"縦横比", Number},
          {L"ぼかし", Number},
          {L"変形X", Number},
          {L"変形Y", Number},
          {L"拡大変形", Number},
          {L"拡大縦横", Number},
          {L"回転変形", Number},
          {L"変形方法", Select},
          {L"マップの種類", MaskSelect},
          {L"シーンの長さを合わせる", Check},
          {L"元のサイズに合わせる", Check}}},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(expected.effect->name)));
        EXPECT_STREQ(expected.effect->category, expected.category);
        EXPECT_EQ(expected.effect->type, Effect::EffectType::Filter);
        EXPECT_EQ(expected.effect->media, Effect::EffectMedia::Video);
        EXPECT_EQ(expected.effect->objectClass, Effect::EffectMedia::Video);
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
        for (const auto* item : expected.effect->items)
            items.emplace_back(item->name, item->kind);
        // The kind is part of the comparison, so turning an Integer into a Number fails here even
        // when name and position stay the same.
        EXPECT_EQ(items, expected.items);
    }
    // The light colours start without a colour, ライト's colour white.
    EXPECT_TRUE(Effect::EffectService::getDefaultEffect<Effect::BloomFilter>()->lightColor.unset);
    // An unset colour is a state of its own, kept in a flag and not expressed by some special
    // colour. In the saved sections further down it is the line 光色= with nothing after the equals
    // sign.
    EXPECT_TRUE(Effect::EffectService::getDefaultEffect<Effect::GlowFilter>()->lightColor.unset);
    // The text form of a colour is six lower case hex digits without a prefix, so white reads
    // ffffff.
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::LightFilter>()->color.toString(), "ffffff");
    // The shape is reached through its position and the common item interface. Index 2 is the
    // third entry of the lens blur row above, after 範囲 and 光の強さ, so reordering those items means
    // changing this index as well.
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::BokehFilter>()->items[2]->toString(), "円");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::GlowFilter>()->shape.toString(), "クロス(4本)");
    // Choices are compared by their text and not by their index. Saved sections hold the same
    // text, so renaming an option affects both this line and projects that were already saved.
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::NoiseFilter>()->combination.toString(),
              "アルファ値と乗算");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::NoiseFilter>()->noiseType.toString(), "Type1");
    // The default is the first thing a user sees after adding the filter, and it also decides what
    // an item keeps when its line is absent from a section. A changed default therefore alters how
    // older text is read.
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::DeinterlaceFilter>()->method.toString(), "奇数");
}

// The blur filters share one category, so the rows carry just the prototype and the item names.
// The kinds of the items are not compared in this test.
TEST_F(FilterFrameworkTest, FiltersHaveTheirKindCategoryAndItemsInOrder)
{
    struct Expected {
        Effect::EffectBase* effect;
        std::vector<std::wstring> items;
    };
    const Expected table[] = {
        {Effect::EffectService::getDefaultEffect<Effect::BokashiFilter>(),
         {L"範囲", L"縦横比", L"光の強さ", L"サイズ固定"}},
        {Effect::EffectService::getDefaultEffect<Effect::BorderBlurFilter>(),
         {L"範囲", L"縦横比", L"透明度の境界をぼかす"}},
        {Effect::EffectService::getDefaultEffect<Effect::BlurFilter>(), {L"範囲", L"X", L"Y", L"サイズ固定"}},
        {Effect::EffectService::getDefaultEffect<Effect::BlurDirectionFilter>(), {L"範囲", L"角度", L"サイズ固定"}},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(expected.effect->name)));
        // The expected category is written once for all rows. A filter from another category needs
        // a table with a category column, like the one in the next test.
        EXPECT_STREQ(expected.effect->category, L"ぼかし");
        std::vector<std::wstring> names;
        for (const auto* item : expected.effect->items)
            names.push_back(item->name);
        EXPECT_EQ(names, expected.items);
    }
}

// These rows check the category and the order of the names but not the item kinds. The round trip
// of saved sections below adds to this, because a value that is parsed or formatted in another way
// comes back as different text.
TEST_F(FilterFrameworkTest, ColourAndKeyFiltersHaveTheirKindCategoryAndItemsInOrder)
{
    struct Expected {
        Effect::EffectBase* effect;
        const wchar_t* category;
        std::vector<std::wstring> items;
    };
    // A row has to list every item, including the Group switch between the position and the items
    // after it. Leaving one out makes the name lists differ in length, which fails the comparison.
    const Expected table[] = {
        {Effect::EffectService::getDefaultEffect<Effect::ColorFilter>(),
         L"色調整",
         {L"明るさ", L"コントラスト", L"色相", L"輝度", L"彩度", L"飽和する"}},
        {Effect::EffectService::getDefaultEffect<Effect::GradationFilter>(),
         L"色調整",
         {L"強さ", L"中心X", L"中心Y", L"Group", L"角度", L"幅", L"合成モード", L"形状", L"開始色", L"終了色"}},
        {Effect::EffectService::getDefaultEffect<Effect::MonochromeFilter>(),
         L"色調整",
         {L"強さ", L"色", L"輝度を保持する"}},
        {Effect::EffectService::getDefaultEffect<Effect::ColorChangeFilter>(),
         L"色調整",
         {L"色相範囲", L"彩度範囲", L"境界補正", L"変換前の色", L"変換後の色", L"色彩補正"}},
        {Effect::EffectService::getDefaultEffect<Effect::ExpandedColorFilter>(),
         L"色調整",
         {L"R", L"G", L"B", L"Group"}},
        {Effect::EffectService::getDefaultEffect<Effect::ChromaKeyFilter>(),
         L"抽出",
         {L"色相範囲", L"彩度範囲", L"境界補正", L"基準色", L"色彩補正", L"透過補正"}},
        {Effect::EffectService::getDefaultEffect<Effect::LuminanceKeyFilter>(),
         L"抽出",
         {L"基準輝度", L"輝度範囲", L"モード"}},
        {Effect::EffectService::getDefaultEffect<Effect::ColorKeyFilter>(),
         L"抽出",
         {L"輝度範囲", L"色差範囲", L"境界補正", L"基準色"}},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(expected.effect->name)));
        EXPECT_STREQ(expected.effect->category, expected.category);
        EXPECT_EQ(expected.effect->type, Effect::EffectType::Filter);
        EXPECT_EQ(expected.effect->media, Effect::EffectMedia::Video);
        EXPECT_EQ(expected.effect->objectClass, Effect::EffectMedia::Video);
        std::vector<std::wstring> names;
        for (const auto* item : expected.effect->items)
            names.push_back(item->name);
        EXPECT_EQ(names, expected.items);
    }
}

// Sections written while these filters were listed without drawing (every
// item changed from its default) read back unchanged by the real classes.
TEST_F(FilterFrameworkTest, ColourKeyAndClipSectionsSavedEarlierReadBackUnchanged)
{
    // Each pair gives a registered name and the item lines as they stand in a file. The number of
    // decimals belongs to the item: 角度=30.00 has two, 強さ=50.5 has one and 幅=200 has none. Lines
    // end in a carriage return and a line feed, the last one included, because the written text is
    // compared whole.
    const std::vector<std::pair<const wchar_t*, std::string>> saved = {
        {L"色調補正",
         "明るさ=120.50\r\nコントラスト=80.25\r\n色相=-45.00\r\n輝度=110.00\r\n彩度=0.00\r\n"
         "飽和する=0\r\n"},
        {L"グラデーション",
         "強さ=50.5\r\n中心X=-12.5\r\n中心Y=30.0\r\nGroup=1\r\n角度=30.00\r\n幅=200\r\n"
         "合成モード=乗算\r\n形状=凸形\r\n開始色=ff8000\r\n終了色=102030\r\n"},
        {L"単色化", "強さ=40.0\r\n色=00ff00\r\n輝度を保持する=0\r\n"},
        {L"特定色域変換",
         "色相範囲=20\r\n彩度範囲=100\r\n境界補正=3\r\n変換前の色=00ff00\r\n"
         "変換後の色=\r\n色彩補正=1\r\n"},
        {L"拡張色設定", "R=10\r\nG=20\r\nB=30\r\nGroup=1\r\n"},
        {L"クロマキー",
         "色相範囲=20\r\n彩度範囲=100\r\n境界補正=0\r\n基準色=00ff00\r\n色彩補正=1\r\n"
         "透過補正=1\r\n"},
        {L"ルミナンスキー", "基準輝度=-100\r\n輝度範囲=0\r\nモード=基準部分を透過(補間無し)\r\n"},
        {L"カラーキー", "輝度範囲=0\r\n色差範囲=4096\r\n境界補正=80\r\n基準色=0000ff\r\n"},
        // As the clip passes' classes wrote them before they drew as filters.
        {L"斜めクリッピング", "中心X=-12.5\r\n中心Y=30.0\r\nGroup=1\r\n角度=-45.25\r\nぼかし=0\r\n幅=-40\r\n"},
        {L"扇クリッピング",
         "中心X=4.0\r\n中心Y=-3.5\r\nGroup=1\r\n基準角=120.00\r\n範囲角=-270.50\r\nぼかし=12\r\n"
         "基準角を中央にする=1\r\n"},
    };
    for (const auto& [name, items] : saved) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // The expected text starts with the name line and leaves out the section header, since the
        // effect writes its own lines but not the header around them. The header is added below,
        // when the file is written.
        const std::string body = "effect.name=" + System::toUtf8String(name) + "\r\n" + items;
        std::shared_ptr<Effect::EffectBase> effect = effects().createEffect(name);
        // A null effect ends the whole test here and not just this pass of the loop, because
        // everything after this line dereferences it.
        ASSERT_TRUE(effect);
        // The effect was made by name, so this confirms that the name leads to an object in the
        // same category as the registered prototype.
        EXPECT_EQ(effect->category, effects().findEffect(name).prototype->category);
        // The file object and the folder are made anew in each pass, so a section read for one
        // effect cannot leak into the next. The folder must exist until the file has been loaded.
        System::IniFile file;
        TestSupport::TempFolder folder;
        file.loadFile(folder.write("effect.ini", "[Effect.0]\r\n" + body).wstring());
        // The section name has to match the header written one step earlier. The effect reads its
        // items from this section, and the name line is simply one more key in it.
        effect->loadIniSectionParameter(file.getSection("Effect.0"));
        // The comparison is exact, so it covers values, order, decimals and line ends together. If
        // 強さ=50.5 came back as 50.50, the number would be right but this line would still fail.
        // Because every item was changed from its default, an item that ignores its line is
        // noticed too.
        EXPECT_EQ(effect->makeIniSectionText(), body);
    }
}

// A range of zero leaves nothing to blur. The filter must then hand back the image it was given,
// without drawing a copy.
TEST_F(FilterFrameworkTest, AFilterWithNothingToDoReturnsTheVeryImage)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 0);
    auto image = upload(solid(3, 2, {0.5f, 0.25f, 0.0f, 1.0f}));
    // The address is noted before the call because ownership of the image moves into the filter,
    // and the local pointer can no longer be used for it afterwards.
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    // Comparing addresses is stricter than comparing pixels. A filter that copied the image
    // unchanged would look right on screen but would fail here, since it would have spent a
    // texture and a pass for nothing.
    EXPECT_EQ(blur->filterVideo(context, std::move(image)).get(), original);
}

// A blur enlarges the image so that its soft edge has room, and this test pins the upper limit of
// that growth. The limit applies to each side separately.
TEST_F(FilterFrameworkTest, GrowthStopsAt16384Pixels)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 5);
    // The width is four pixels short of the limit, so a range of 5 is enough to run past it. The
    // height of 1 is far from the limit and shows the normal growth in the same run.
    auto image = std::make_unique<Media::ResourceBuffer>(16380, 1);
    image->texture->clear(0, 0, 0, 1);
    Render::RenderObject context;
    auto output = blur->filterVideo(context, std::move(image));
    // A range of 5 adds five pixels on both sides. The height goes from 1 to 1 + 2 * 5 = 11, while
    // the width would go from 16380 to 16390 and is held at 16384.
    EXPECT_EQ(output->getWidth(), 16384u);
    EXPECT_EQ(output->getHeight(), 11u);
}

// Named like no registered effect.
class UnknownFilter : public Effect::BokashiFilter {
public:
    // This constant hides the one inherited from the base class. Code that asks the type for its
    // name gets this text, while everything else still behaves like the base filter.
    static constexpr const wchar_t* kName = L"未登録のぼかし";
};

// Both lookups must report an unknown name by throwing and never by returning null. The other
// tests count on this when they dereference the results without a check.
TEST_F(FilterFrameworkTest, AMissingPrototypeThrowsDefaultEffectNotFound)
{
    // The call is wrapped in a lambda so that the helper can run it and return the text of what
    // was thrown. The text is kept because two separate parts of it are checked.
    const std::string text = TestSupport::thrownText([] { Effect::EffectService::getDefaultEffect<UnknownFilter>(); });
    EXPECT_THAT(text, HasSubstr("default effect not found"));
    // The message also names the function that threw. Renaming the function or moving it to
    // another namespace changes the text and needs a change here.
    EXPECT_THAT(text, HasSubstr("Effect::EffectService::getDefaultEffect"));
    EXPECT_THAT(TestSupport::thrownText([] { Effect::findFilterShader("noSuchShader"); }),
                HasSubstr("filter shader not found"));
}

// A field pairs the name of a shader constant with its byte offset in the buffer. The size is not
// stored, but the offset of the next field shows how much room the previous one takes.
struct Field {
    std::string name;
    unsigned offset;
    // The matchers compare fields with this operator, so both the name and the offset must agree.
    bool operator==(const Field&) const = default;
    // GoogleTest finds this function through the type of its argument. With it a failure reads
    // width@0; without it the struct would be printed as raw bytes.
    friend void PrintTo(const Field& field, std::ostream* out) { *out << field.name << "@" << field.offset; }
};

// The layout is read back from the shader code itself, so the test sees the offsets the shader
// really uses and not a copy of the C++ struct. The fields are collected in the order reflection
// reports them. A shader without a constant buffer gives an empty list.
std::vector<Field> constant0Of(const char* shaderName)
{
    // An unknown shader name throws here and ends the calling test, so a misspelled name in the
    // lists below cannot pass as an empty layout.
    const auto& code = Effect::findFilterShader(shaderName);
    const auto reflection = Media::ShaderCompile::getShaderReflection(code.code(), code.size);
    std::vector<Field> fields;
    for (const auto& buffer : reflection.constantBuffers) {
        // The passes rely on a single buffer with this name in register 0. A second buffer would
        // fail here, and its fields would also lengthen the returned list. EXPECT is used since
        // ASSERT does not compile in a function that returns a value.
        EXPECT_EQ(buffer.name, "constant0");
        EXPECT_EQ(buffer.bufferRegister, 0);
        for (const auto& variable : buffer.variables)
            fields.push_back({variable.name, variable.offset});
    }
    return fields;
}

// The code that fills a constant buffer copies bytes, so a moved field gives wrong pictures
// without any error. Each list fixes the names and offsets for one shader or for a group that
// shares a layout. When a shader constant changes, the struct written by its pass and the list
// here have to change together. Names are compared as spelled in the shader, divive and divie
// included.
TEST_F(FilterFrameworkTest, ConstantBuffersKeepTheirByteLayout)
{
    for (const char* name :
         {"bokashiHorizontalGrowShader", "bokashiVerticalGrowShader", "bokashiHorizontalTransparentShader",
          "bokashiVerticalTransparentShader", "bokashiHorizontalRepeatShader", "bokashiVerticalRepeatShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"width", 0}, Field{"height", 4}, Field{"range", 8}, Field{"divive", 12}));
    }
    // The compute versions have a fifth value at offset 16, which starts a second 16 byte
    // register. The fourth is spelled divide here and divive in the pixel versions, so the two
    // lists cannot be merged although the first four offsets agree.
    for (const char* name :
         {"bokashiHorizontalGrowCompute", "bokashiVerticalGrowCompute", "bokashiHorizontalTransparentCompute",
          "bokashiVerticalTransparentCompute", "bokashiHorizontalRepeatCompute", "bokashiVerticalRepeatCompute"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"width", 0}, Field{"height", 4}, Field{"range", 8},
                                                   Field{"divide", 12}, Field{"first", 16}));
    }
    // Here range takes eight bytes, as divive follows at 8. In the bokashi shaders above, range
    // takes four, so the two layouts cannot share a struct.
    for (const char* name : {"borderBlurMaskHorizontalShader", "borderBlurMaskVerticalShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"range", 0}, Field{"divive", 8}));
    }
    // The two leading scalars fill bytes 0 to 7, center takes 8 to 15, and offset opens the next
    // register at 16.
    EXPECT_THAT(constant0Of("blurShader"),
                ElementsAre(Field{"sampleNum", 0}, Field{"sampleStep", 4}, Field{"center", 8}, Field{"offset", 16}));
    EXPECT_THAT(constant0Of("blurDirectionShader"),
                ElementsAre(Field{"offset", 0}, Field{"step", 8}, Field{"stepRatio", 16}, Field{"sampleNum", 20}));
    // Seven values of four bytes end at byte 28. Shader registers are 16 bytes wide, so the buffer
    // behind them spans two registers, or 32 bytes, and the last four bytes carry nothing.
    EXPECT_THAT(constant0Of("colorShader"),
                ElementsAre(Field{"brightness", 0}, Field{"contrast", 4}, Field{"hue", 8}, Field{"luminance", 12},
                            Field{"chroma", 16}, Field{"processSaturate", 20}, Field{"processYUV", 24}));
    // The field yuv begins a new register at 16. A struct on the C++ side must fill the space up
    // to there, even if level itself needs less.
    EXPECT_THAT(constant0Of("monochromeShader"), ElementsAre(Field{"level", 0}, Field{"yuv", 16}));
    EXPECT_THAT(constant0Of("gradationShader"),
                ElementsAre(Field{"col0", 0}, Field{"col1", 16}, Field{"offset", 32}, Field{"direction", 40},
                            Field{"range", 48}, Field{"type", 52}));
    // The four passes of the chroma key read one common layout of ten scalars, 40 bytes in all. A
    // pass that does not need some of the values must still declare them, or the offsets of the
    // rest would shift.
    for (const char* name :
         {"chromaKeyDiffMapShader", "chromaKeyApplyShader", "chromaKeySmoothMapShader", "chromaKeyRowSumShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"keyH", 0}, Field{"keyS", 4}, Field{"lenH", 8}, Field{"lenS", 12},
                                Field{"keyU", 16}, Field{"keyV", 20}, Field{"range", 24}, Field{"divie", 28},
                                Field{"correct", 32}, Field{"transparent", 36}));
    }
    for (const char* name : {"colorChangeShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"afterY", 0}, Field{"afterU", 4}, Field{"afterV", 8},
                                                   Field{"beforeY", 12}, Field{"beforeU", 16}, Field{"beforeV", 20},
                                                   Field{"range", 24}, Field{"divie", 28}, Field{"correct", 32}));
    }
    // A three part value leaves four bytes free in its 16 byte register, and the next scalar uses
    // them. So key takes 0 to 11 with range at 12, and len takes 16 to 27 with divie at 28.
    // Swapping range and len in the struct would break both.
    for (const char* name : {"colorKeyMapShader", "colorKeySmoothShader", "colorKeyRowSumShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"key", 0}, Field{"range", 12}, Field{"len", 16}, Field{"divie", 28}));
    }
    EXPECT_THAT(constant0Of("luminanceKeyShader"),
                ElementsAre(Field{"type", 0}, Field{"offset", 4}, Field{"range", 8}));
    // This matches the layout of the directional blur above, field for field, but it is checked
    // separately because the two shaders can be changed independently.
    EXPECT_THAT(constant0Of("glowStreakShader"),
                ElementsAre(Field{"offset", 0}, Field{"step", 8}, Field{"stepRatio", 16}, Field{"sampleNum", 20}));
    EXPECT_THAT(constant0Of("diffusionShader"), ElementsAre(Field{"offset", 0}, Field{"level", 8}));
    for (const char* name : {"lightHorizontalGrowShader", "lightVerticalGrowShader", "lightInnerApplyShader",
                             "lightInnerExtractShader", "lightInnerExtractBackShader", "lightInnerApplyBackShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"color", 0}, Field{"range", 16}, Field{"divive", 20}));
    }
    // Five pairs of eight bytes reach up to 40, and the two scalars after them end at 48, which
    // fills three registers exactly. A new field would start a fourth.
    EXPECT_THAT(constant0Of("colorShiftShader"),
                ElementsAre(Field{"inverseSize", 0}, Field{"offset", 8}, Field{"offsetR", 16}, Field{"offsetG", 24},
                            Field{"offsetB", 32}, Field{"alpha", 40}, Field{"mode", 44}));
    for (const char* name : {"lineClipEdgeShader", "lineClipBandShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"offset", 0}, Field{"direction", 8}, Field{"length", 16}, Field{"range", 20}));
    }
    // Four pairs take the first 32 bytes and two scalars follow. The narrow and the wide version
    // are different shaders fed with the same data, so the layout has to stay equal in both.
    for (const char* name : {"angleClipNarrowShader", "angleClipWideShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"offset", 0}, Field{"directionS", 8}, Field{"directionE", 16},
                                                   Field{"directionL", 24}, Field{"range", 32}, Field{"limit", 36}));
    }
    EXPECT_THAT(constant0Of("basicInvertMirrorShader"), ElementsAre(Field{"offset", 0}, Field{"step", 8}));
    // The names offset and step also occur in the mirror shader above, but there offset takes
    // eight bytes and here four. The two passes therefore need different structs in spite of the
    // equal names.
    EXPECT_THAT(constant0Of("basicInvertColorShader"),
                ElementsAre(Field{"offset", 0}, Field{"step", 4}, Field{"invert", 8}));
    // This shader needs no constants. The loop over the buffers never runs, so the name and
    // register checks are skipped and the list is empty.
    EXPECT_THAT(constant0Of("basicInvertAlphaShader"), testing::IsEmpty());
    EXPECT_THAT(constant0Of("bevelShader"), ElementsAre(Field{"step", 0}, Field{"depth", 8}, Field{"sampleNum", 12}));
    for (const char* name : {"edgeColorShader", "edgeLuminanceShader", "edgeAlphaShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"color", 0}, Field{"limit", 16}, Field{"ratio", 20}));
    }
    EXPECT_THAT(constant0Of("sharpenShader"), ElementsAre(Field{"level", 0}));
    // The four border shaders keep the same constants whether or not they use a pattern image. The
    // field ratio takes eight bytes, from 32 to 39, and the three scalars after it follow without
    // a gap.
    for (const char* name :
         {"borderDirectShader", "borderSampledShader", "borderDirectPatternShader", "borderSampledPatternShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"color", 0}, Field{"offset", 16}, Field{"step", 24}, Field{"ratio", 32},
                                Field{"range", 40}, Field{"inverseRange", 44}, Field{"limit", 48}));
    }
    EXPECT_THAT(constant0Of("maskShader"),
                ElementsAre(Field{"offset", 0}, Field{"inverseMaskSize", 8}, Field{"angleS", 16}, Field{"angleC", 20}));
    for (const char* name : {"frameLineShader", "frameLinePatternShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"color", 0}, Field{"center", 16}, Field{"offset", 24},
                                                   Field{"dist", 32}, Field{"radius", 40}, Field{"len", 44}));
    }
    // The field step takes three values and type fills the rest of the first register at 12.
    // Putting type at the front instead would move both and break the bytes written by the pass.
    EXPECT_THAT(constant0Of("noiseShader"),
                ElementsAre(Field{"step", 0}, Field{"type", 12}, Field{"offset", 16}, Field{"cycle", 24},
                            Field{"accelerate", 32}, Field{"level", 36}, Field{"limit", 40}, Field{"limitRatio", 44}));
    EXPECT_THAT(constant0Of("noiseReductionShader"),
                ElementsAre(Field{"range", 0}, Field{"level", 4}, Field{"limit", 8}));
    EXPECT_THAT(constant0Of("mosaicShader"), ElementsAre(Field{"offset", 0}, Field{"length", 8}));
    EXPECT_THAT(constant0Of("deinterlaceShader"), ElementsAre(Field{"type", 0}));
    // Row and column versions, with and without random amplitude, take the same five values. The
    // last one stands alone in the second register.
    for (const char* name :
         {"rasterRowShader", "rasterColumnShader", "rasterRandomRowShader", "rasterRandomColumnShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"type", 0}, Field{"length", 4}, Field{"cycle", 8},
                                                   Field{"PI2divideRange", 12}, Field{"divideRange", 16}));
    }
    EXPECT_THAT(constant0Of("rippleShader"),
                ElementsAre(Field{"center", 0}, Field{"multiply", 8}, Field{"offset", 16}, Field{"rippleNum", 20},
                            Field{"interval", 24}, Field{"amplifier", 28}));
    // Both displacement shaders read len at 8 as a pair, and type comes last at 32 in a register
    // of its own. The move, scale and rotate methods can thus be filled in through one struct.
    for (const char* name : {"displacementMoveScaleShader", "displacementRotateShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"offset", 0}, Field{"len", 8}, Field{"inverseMaskSize", 16},
                                                   Field{"angleS", 24}, Field{"angleC", 28}, Field{"type", 32}));
    }
    // The field offset takes four bytes here, unlike in most layouts above where it is a pair. All
    // seven fields lie four bytes apart, from 0 to 24.
    EXPECT_THAT(constant0Of("polarShader"),
                ElementsAre(Field{"rsize", 0}, Field{"offset", 4}, Field{"pix", 8}, Field{"pia", 12}, Field{"pio", 16},
                            Field{"kx", 20}, Field{"ky", 24}));
    for (const char* name : {"bokehDirectGrowShader", "bokehDirectFixedShader", "bokehReducedShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"offset", 0}, Field{"step", 8}, Field{"ratio", 16}, Field{"sampleNum", 24}));
    }
}

// Sections of these filters as projects saved before the filters were drawn
// hold them (the effect's name, then its items in file order with the values
// set then), read by the real classes.
const std::vector<std::string> kSectionsSavedBeforeDrawing = {
    "effect.name=発光\r\n"
    "強さ=212.5\r\n"
    "拡散=40\r\n"
    "しきい値=80.0\r\n"
    "拡散速度=0\r\n"
    "光色=ff8000\r\n"
    "サイズ固定=1\r\n",
    "effect.name=閃光\r\n"
    "強さ=100.0\r\n"
    "X=-12.5\r\n"
    "Y=0.0\r\n"
    "合成モード=光成分のみ\r\n"
    "光色=\r\n"
    "サイズ固定=0\r\n",
    "effect.name=拡散光\r\n"
    "強さ=50.0\r\n"
    "拡散=30\r\n"
    "サイズ固定=0\r\n",
    "effect.name=ライト\r\n"
    "強さ=100.0\r\n"
    "拡散=25\r\n"
    "比率=-35.5\r\n"
    "逆光=1\r\n"
    "色=102030\r\n",
    "effect.name=グロー\r\n"
    "強さ=40.00\r\n"
    "拡散=50\r\n"
    "角度=-45.25\r\n"
    "しきい値=80.0\r\n"
    "比率=100.0\r\n"
    "ぼかし=1\r\n"
    "形状=ライン\r\n"
    "光色=00ff00\r\n"
    "光成分のみ=1\r\n"
    "サイズ固定=0\r\n",
    "effect.name=色ずれ\r\n"
    "ずれ幅=7.5\r\n"
    "角度=90.00\r\n"
    "強さ=100\r\n"
    "色ずれの種類=赤青B\r\n",
    "effect.name=レンズブラー\r\n"
    "範囲=60\r\n"
    "光の強さ=32.0\r\n"
    "形状=星型\r\n"
    "サイズ固定=1\r\n",
    "effect.name=クリッピング\r\n"
    "上=12\r\n"
    "下=0\r\n"
    "左=0\r\n"
    "右=300\r\n"
    "中心の位置を変更=1\r\n",
    "effect.name=座標\r\n"
    "X=-12.25\r\n"
    "Y=0.00\r\n"
    "Z=640.50\r\n"
    "Group=1\r\n",
    "effect.name=拡大率\r\n"
    "拡大率=50.125\r\n"
    "X=100.000\r\n"
    "Y=200.000\r\n"
    "Z=100.000\r\n",
    "effect.name=透明度\r\n"
    "透明度=37.50\r\n",
    "effect.name=回転\r\n"
    "X=0.00\r\n"
    "Y=-720.25\r\n"
    "Z=0.00\r\n",
    "effect.name=領域拡張\r\n"
    "上=0\r\n"
    "下=0\r\n"
    "左=40\r\n"
    "右=0\r\n"
    "塗りつぶし=1\r\n",
    "effect.name=反転\r\n"
    "上下反転=0\r\n"
    "左右反転=1\r\n"
    "輝度反転=0\r\n"
    "色相反転=0\r\n"
    "透明度反転=1\r\n",
    "effect.name=凸エッジ\r\n"
    "幅=12\r\n"
    "高さ=2.25\r\n"
    "角度=-90.50\r\n",
    "effect.name=エッジ抽出\r\n"
    "強さ=100.0\r\n"
    "しきい値=-12.50\r\n"
    "色=ff0080\r\n"
    "輝度エッジを抽出=0\r\n"
    "透明度エッジを抽出=1\r\n",
    "effect.name=シャープ\r\n"
    "強さ=612.5\r\n"
    "範囲=40\r\n",
    "effect.name=縁取り\r\n"
    "サイズ=41\r\n"
    "ぼかし=5\r\n"
    "縁色=336699\r\n"
    "パターン画像=C:\\素材\\pattern.png\r\n",
    "effect.name=枠線\r\n"
    "X=-20\r\n"
    "Y=0\r\n"
    "サイズ=10\r\n"
    "丸み=12\r\n"
    "枠色=ff0000\r\n"
    "パターン画像=\r\n",
    "effect.name=ドロップシャドウ\r\n"
    "X=12\r\n"
    "Y=24\r\n"
    "濃さ=75.5\r\n"
    "拡散=10\r\n"
    "影色=202020\r\n"
    "影を別オブジェクトで描画=1\r\n",
    "effect.name=マスク\r\n"
    "X=-12.5\r\n"
    "Y=0.0\r\n"
    "Group=1\r\n"
    "回転=30.25\r\n"
    "サイズ=100\r\n"
    "縦横比=-50.00\r\n"
    "ぼかし=0\r\n"
    "マスクの種類=円\r\n"
    "シーンの長さを合わせる=0\r\n"
    "マスクの反転=1\r\n"
    "元のサイズに合わせる=0\r\n",
    "effect.name=フェード\r\n"
    "イン=1.25\r\n"
    "アウト=0.00\r\n",
    "effect.name=音量フェード\r\n"
    "イン=2.50\r\n"
    "アウト=0.75\r\n",
    "effect.name=モノラル化\r\n"
    "比率=-37.25\r\n",
    "effect.name=音量調整\r\n"
    "音量=250.50\r\n"
    "左右=-20.00\r\n",
    "effect.name=リサイズ\r\n"
    "拡大率=37.125\r\n"
    "X=100.000\r\n"
    "Y=640.000\r\n"
    "補間なし=1\r\n"
    "ピクセル数でサイズ指定=1\r\n",
    "effect.name=ノイズ除去\r\n"
    "強さ=62.5\r\n"
    "範囲=7\r\n"
    "しきい値=150\r\n",
    "effect.name=インターレース解除\r\n"
    "解除方法=二重化\r\n",
    "effect.name=ノイズ\r\n"
    "強さ=150.5\r\n"
    "速度X=-12.5\r\n"
    "速度Y=0.0\r\n"
    "変化速度=0.0\r\n"
    "周期X=1.00\r\n"
    "周期Y=2.25\r\n"
    "しきい値=0.0\r\n"
    "シード=77\r\n"
    "合成モード=明るさと乗算\r\n"
    "ノイズの種類=Type4\r\n",
    "effect.name=モザイク\r\n"
    "サイズ=100\r\n",
    "effect.name=波紋\r\n"
    "中心X=-12.5\r\n"
    "中心Y=0.0\r\n"
    "Group=1\r\n"
    "幅=30.0\r\n"
    "高さ=-40.0\r\n"
    "速度=150.0\r\n"
    "波紋数=3\r\n"
    "波紋間隔=0\r\n"
    "増幅減衰回数=-7\r\n",
    "effect.name=ラスター\r\n"
    "横幅=40\r\n"
    "高さ=100\r\n"
    "周期=-2.50\r\n"
    "縦ラスター=0\r\n"
    "ランダム振幅=1\r\n",
    "effect.name=ディスプレイスメントマップ\r\n"
    "X=-12.5\r\n"
    "Y=0.0\r\n"
    "Group=1\r\n"
    "回転=0.00\r\n"
    "サイズ=200\r\n"
    "縦横比=-50.000\r\n"
    "ぼかし=5\r\n"
    "変形X=0.00\r\n"
    "変形Y=7.25\r\n"
    "拡大変形=0.00\r\n"
    "拡大縦横=0.000\r\n"
    "回転変形=0.00\r\n"
    "変形方法=回転変形\r\n"
    "マップの種類=円\r\n"
    "シーンの長さを合わせる=0\r\n"
    "元のサイズに合わせる=1\r\n",
    "effect.name=極座標変換\r\n"
    "中心幅=25\r\n"
    "拡大率=100.00\r\n"
    "回転=-90.00\r\n"
    "渦巻=1.250\r\n"};

// Each section is read by the effect it names and must be written back byte for byte. The cases
// include negative numbers, empty colours and paths, backslashes in a path, and selections stored
// as text.
TEST_F(FilterFrameworkTest, SectionsSavedByTheShellsReadBackUnchanged)
{
    // One folder serves all sections, and the file is written again under the same name in every
    // pass. The file object is new each time, so it holds just the section at hand.
    TestSupport::TempFolder folder;
    for (const std::string& body : kSectionsSavedBeforeDrawing) {
        // The text before the first carriage return is the name line, for example effect.name=発光.
        // It also serves as the trace text in a failure.
        const std::string firstLine = body.substr(0, body.find('\r'));
        SCOPED_TRACE(firstLine);
        // Cutting off the twelve bytes of the prefix leaves the bare name. It is then converted to
        // wide characters, because effects are registered under wide names.
        const std::wstring name = System::toWideString(firstLine.substr(std::strlen("effect.name=")));
        auto effect = effects().findEffect(name).createEffect();
        // A section has one line for the name and one for each item. The first one has seven line
        // feeds, so 発光 must have six items. This catches an item added to a filter without a
        // matching line in the saved text, before the full comparison reports a longer difference.
        EXPECT_EQ(effect->items.size() + 1, static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')));
        System::IniFile file;
        file.loadFile(folder.write("effect.ini", "[Effect.0]\r\n" + body).wstring());
        effect->loadIniSectionParameter(file.getSection("Effect.0"));
        // Values have to keep their number format as well. For instance 拡大率=50.125 needs three
        // decimals, and 拡散=40 must come back without any.
        EXPECT_EQ(effect->makeIniSectionText(), body);
    }
}

// "ワイプ" gained "ワイプの種類" after ぼかし; a section its shell wrote reads
// back with the first wipe and every other value, and writes the rest as
// the shell did.
TEST_F(FilterFrameworkTest, AWipeSectionOfTheShellReadsBackWithTheFirstWipe)
{
    // The section lacks the line for the kind of wipe but is otherwise complete. Its values are
    // chosen so that the ones checked below can be told apart.
    const std::string body =
        "effect.name=ワイプ\r\n"
        "イン=1.50\r\n"
        "アウト=0.50\r\n"
        "ぼかし=12\r\n"
        "縦横比固定=1\r\n"
        "反転(イン)=0\r\n"
        "反転(アウト)=1\r\n";

    // The filter is made through its concrete type, because the checks below read its members
    // directly and not just its text.
    auto wipe = makeFilter<Effect::WipeFilter>();
    TestSupport::TempFolder folder;
    System::IniFile file;
    file.loadFile(folder.write("effect.ini", "[Effect.0]\r\n" + body).wstring());
    wipe->loadIniSectionParameter(file.getSection("Effect.0"));
    // No line in the section sets this item, so it keeps index 0. Putting another wipe first in
    // the list, or changing the default, would change how such older sections look when loaded.
    EXPECT_EQ(wipe->wipe.value, 0);
    // Both 1.5 and 12 are exact in binary, so comparing them without a tolerance is sound here. A
    // value such as 0.1 would need more care.
    EXPECT_EQ(wipe->fadeIn.getValueOf(0), 1.5);
    EXPECT_EQ(wipe->blur.getValueOf(0), 12);
    EXPECT_TRUE(wipe->invertOut.value);
    EXPECT_TRUE(wipe->keepAspect.value);
    // The written text has one line more than the section that was read, so it cannot be compared
    // whole as in the other round trips. Parts of it are searched for instead.
    const std::string text = wipe->makeIniSectionText();
    // The last entry is the line that was added on writing. It shows that saving the effect again
    // brings the section up to the present set of items, with the first wipe named by its text.
    for (const char* line : {"1.50", "12", "ワイプの種類=ワイプ(円)"})
        EXPECT_THAT(text, HasSubstr(line));
}

} // namespace
