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
#include "effect/registry/ShellEffect.h"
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

class FilterFrameworkTest : public TestSupport::FilterTest {
protected:
    template <typename T>
    static void expectSharedResource();
};

template <typename T>
void FilterFrameworkTest::expectSharedResource()
{
    auto* prototype = Effect::EffectService::getDefaultEffect<T>();
    ASSERT_TRUE(prototype->getCommonResource());
    const long before = prototype->getCommonResource().use_count();
    auto filter = makeFilter<T>();
    ASSERT_TRUE(filter);
    EXPECT_NE(filter.get(), prototype);
    EXPECT_EQ(filter->getCommonResource(), prototype->getCommonResource());
    EXPECT_EQ(prototype->getCommonResource().use_count(), before + 1);
}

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

TEST_F(FilterFrameworkTest, ClippingBasicBevelEdgeAndSharpenFiltersHaveTheirKindCategoryAndItems)
{
    using namespace Effect::ItemKind;
    struct Expected {
        Effect::EffectBase* effect;
        const wchar_t* category;
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
    };
    const std::vector<std::pair<std::wstring, std::uint8_t>> margins = {
        {L"上", Number}, {L"下", Number}, {L"左", Number}, {L"右", Number}};
    const auto withCheck = [&](const wchar_t* check) {
        auto items = margins;
        items.emplace_back(check, Check);
        return items;
    };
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
        SCOPED_TRACE(testing::PrintToString(std::wstring(expected.effect->name)));
        EXPECT_STREQ(expected.effect->category, expected.category);
        EXPECT_EQ(expected.effect->type, Effect::EffectType::Filter);
        EXPECT_EQ(expected.effect->media, Effect::EffectMedia::Video);
        EXPECT_EQ(expected.effect->objectClass, Effect::EffectMedia::Video);
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
        for (const auto* item : expected.effect->items)
            items.emplace_back(item->name, item->kind);
        EXPECT_EQ(items, expected.items);
    }
    // The position handles move the grouped centre or position.
    auto* move = Effect::EffectService::getDefaultEffect<Effect::BasicMove>();
    EXPECT_EQ(move->positionItems(), (std::vector<Effect::EffectItemNumber*>{&move->x, &move->y, &move->z}));
    auto* line = Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>();
    EXPECT_EQ(line->positionItems(), (std::vector<Effect::EffectItemNumber*>{&line->centerX, &line->centerY}));
    auto* fan = Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>();
    EXPECT_EQ(fan->positionItems(), (std::vector<Effect::EffectItemNumber*>{&fan->centerX, &fan->centerY}));
}

TEST_F(FilterFrameworkTest, LightFiltersAndTheLensBlurHaveTheirKindCategoryAndItems)
{
    using namespace Effect::ItemKind;
    struct Expected {
        Effect::EffectBase* effect;
        const wchar_t* category;
        std::vector<std::pair<std::wstring, std::uint8_t>> items;
    };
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
        EXPECT_EQ(items, expected.items);
    }
    // The light colours start without a colour, ライト's colour white.
    EXPECT_TRUE(Effect::EffectService::getDefaultEffect<Effect::BloomFilter>()->lightColor.unset);
    EXPECT_TRUE(Effect::EffectService::getDefaultEffect<Effect::GlowFilter>()->lightColor.unset);
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::LightFilter>()->color.toString(), "ffffff");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::BokehFilter>()->items[2]->toString(), "円");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::GlowFilter>()->shape.toString(), "クロス(4本)");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::NoiseFilter>()->combination.toString(),
              "アルファ値と乗算");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::NoiseFilter>()->noiseType.toString(), "Type1");
    EXPECT_EQ(Effect::EffectService::getDefaultEffect<Effect::DeinterlaceFilter>()->method.toString(), "奇数");
}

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
        EXPECT_STREQ(expected.effect->category, L"ぼかし");
        std::vector<std::wstring> names;
        for (const auto* item : expected.effect->items)
            names.push_back(item->name);
        EXPECT_EQ(names, expected.items);
    }
}

TEST_F(FilterFrameworkTest, ColourAndKeyFiltersHaveTheirKindCategoryAndItemsInOrder)
{
    struct Expected {
        Effect::EffectBase* effect;
        const wchar_t* category;
        std::vector<std::wstring> items;
    };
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
        const std::string body = "effect.name=" + System::toUtf8String(name) + "\r\n" + items;
        std::shared_ptr<Effect::EffectBase> effect = effects().createEffect(name);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->category, effects().findEffect(name).prototype->category);
        System::IniFile file;
        TestSupport::TempFolder folder;
        file.loadFile(folder.write("effect.ini", "[Effect.0]\r\n" + body).wstring());
        effect->loadIniSectionParameter(file.getSection("Effect.0"));
        EXPECT_EQ(effect->makeIniSectionText(), body);
    }
}

TEST_F(FilterFrameworkTest, AFilterWithNothingToDoReturnsTheVeryImage)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 0);
    auto image = upload(solid(3, 2, {0.5f, 0.25f, 0.0f, 1.0f}));
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    EXPECT_EQ(blur->filterVideo(context, std::move(image)).get(), original);
}

TEST_F(FilterFrameworkTest, GrowthStopsAt16384Pixels)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    set(blur->range, 5);
    auto image = std::make_unique<Media::ResourceBuffer>(16380, 1);
    image->texture->clear(0, 0, 0, 1);
    Render::RenderObject context;
    auto output = blur->filterVideo(context, std::move(image));
    EXPECT_EQ(output->getWidth(), 16384u);
    EXPECT_EQ(output->getHeight(), 11u);
}

// Named like no registered effect.
class UnknownFilter : public Effect::BokashiFilter {
public:
    static constexpr const wchar_t* kName = L"未登録のぼかし";
};

TEST_F(FilterFrameworkTest, AMissingPrototypeThrowsDefaultEffectNotFound)
{
    const std::string text = TestSupport::thrownText([] { Effect::EffectService::getDefaultEffect<UnknownFilter>(); });
    EXPECT_THAT(text, HasSubstr("default effect not found"));
    EXPECT_THAT(text, HasSubstr("Effect::EffectService::getDefaultEffect"));
    EXPECT_THAT(TestSupport::thrownText([] { Effect::findFilterShader("noSuchShader"); }),
                HasSubstr("filter shader not found"));
}

struct Field {
    std::string name;
    unsigned offset;
    bool operator==(const Field&) const = default;
    friend void PrintTo(const Field& field, std::ostream* out) { *out << field.name << "@" << field.offset; }
};

std::vector<Field> constant0Of(const char* shaderName)
{
    const auto& code = Effect::findFilterShader(shaderName);
    const auto reflection = Media::ShaderCompile::getShaderReflection(code.code(), code.size);
    std::vector<Field> fields;
    for (const auto& buffer : reflection.constantBuffers) {
        EXPECT_EQ(buffer.name, "constant0");
        EXPECT_EQ(buffer.bufferRegister, 0);
        for (const auto& variable : buffer.variables)
            fields.push_back({variable.name, variable.offset});
    }
    return fields;
}

TEST_F(FilterFrameworkTest, ConstantBuffersKeepTheirByteLayout)
{
    for (const char* name :
         {"bokashiHorizontalGrowShader", "bokashiVerticalGrowShader", "bokashiHorizontalTransparentShader",
          "bokashiVerticalTransparentShader", "bokashiHorizontalRepeatShader", "bokashiVerticalRepeatShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"width", 0}, Field{"height", 4}, Field{"range", 8}, Field{"divive", 12}));
    }
    for (const char* name :
         {"bokashiHorizontalGrowCompute", "bokashiVerticalGrowCompute", "bokashiHorizontalTransparentCompute",
          "bokashiVerticalTransparentCompute", "bokashiHorizontalRepeatCompute", "bokashiVerticalRepeatCompute"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"width", 0}, Field{"height", 4}, Field{"range", 8}, Field{"divide", 12}));
    }
    for (const char* name : {"borderBlurMaskHorizontalShader", "borderBlurMaskVerticalShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"range", 0}, Field{"divive", 8}));
    }
    EXPECT_THAT(constant0Of("blurShader"),
                ElementsAre(Field{"sampleNum", 0}, Field{"sampleStep", 4}, Field{"center", 8}, Field{"offset", 16}));
    EXPECT_THAT(constant0Of("blurDirectionShader"),
                ElementsAre(Field{"offset", 0}, Field{"step", 8}, Field{"stepRatio", 16}, Field{"sampleNum", 20}));
    EXPECT_THAT(constant0Of("colorShader"),
                ElementsAre(Field{"brightness", 0}, Field{"contrast", 4}, Field{"hue", 8}, Field{"luminance", 12},
                            Field{"chroma", 16}, Field{"processSaturate", 20}, Field{"processYUV", 24}));
    EXPECT_THAT(constant0Of("monochromeShader"), ElementsAre(Field{"level", 0}, Field{"yuv", 16}));
    EXPECT_THAT(constant0Of("gradationShader"),
                ElementsAre(Field{"col0", 0}, Field{"col1", 16}, Field{"offset", 32}, Field{"direction", 40},
                            Field{"range", 48}, Field{"type", 52}));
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
    for (const char* name : {"colorKeyMapShader", "colorKeySmoothShader", "colorKeyRowSumShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"key", 0}, Field{"range", 12}, Field{"len", 16}, Field{"divie", 28}));
    }
    EXPECT_THAT(constant0Of("luminanceKeyShader"),
                ElementsAre(Field{"type", 0}, Field{"offset", 4}, Field{"range", 8}));
    EXPECT_THAT(constant0Of("glowStreakShader"),
                ElementsAre(Field{"offset", 0}, Field{"step", 8}, Field{"stepRatio", 16}, Field{"sampleNum", 20}));
    EXPECT_THAT(constant0Of("diffusionShader"), ElementsAre(Field{"offset", 0}, Field{"level", 8}));
    for (const char* name : {"lightHorizontalGrowShader", "lightVerticalGrowShader", "lightInnerApplyShader",
                             "lightInnerExtractShader", "lightInnerExtractBackShader", "lightInnerApplyBackShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"color", 0}, Field{"range", 16}, Field{"divive", 20}));
    }
    EXPECT_THAT(constant0Of("colorShiftShader"),
                ElementsAre(Field{"inverseSize", 0}, Field{"offset", 8}, Field{"offsetR", 16}, Field{"offsetG", 24},
                            Field{"offsetB", 32}, Field{"alpha", 40}, Field{"mode", 44}));
    for (const char* name : {"lineClipEdgeShader", "lineClipBandShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"offset", 0}, Field{"direction", 8}, Field{"length", 16}, Field{"range", 20}));
    }
    for (const char* name : {"angleClipNarrowShader", "angleClipWideShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"offset", 0}, Field{"directionS", 8}, Field{"directionE", 16},
                                                   Field{"directionL", 24}, Field{"range", 32}, Field{"limit", 36}));
    }
    EXPECT_THAT(constant0Of("basicInvertMirrorShader"), ElementsAre(Field{"offset", 0}, Field{"step", 8}));
    EXPECT_THAT(constant0Of("basicInvertColorShader"),
                ElementsAre(Field{"offset", 0}, Field{"step", 4}, Field{"invert", 8}));
    EXPECT_THAT(constant0Of("basicInvertAlphaShader"), testing::IsEmpty());
    EXPECT_THAT(constant0Of("bevelShader"), ElementsAre(Field{"step", 0}, Field{"depth", 8}, Field{"sampleNum", 12}));
    for (const char* name : {"edgeColorShader", "edgeLuminanceShader", "edgeAlphaShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"color", 0}, Field{"limit", 16}, Field{"ratio", 20}));
    }
    EXPECT_THAT(constant0Of("sharpenShader"), ElementsAre(Field{"level", 0}));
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
    EXPECT_THAT(constant0Of("noiseShader"),
                ElementsAre(Field{"step", 0}, Field{"type", 12}, Field{"offset", 16}, Field{"cycle", 24},
                            Field{"accelerate", 32}, Field{"level", 36}, Field{"limit", 40}, Field{"limitRatio", 44}));
    EXPECT_THAT(constant0Of("noiseReductionShader"),
                ElementsAre(Field{"range", 0}, Field{"level", 4}, Field{"limit", 8}));
    EXPECT_THAT(constant0Of("mosaicShader"), ElementsAre(Field{"offset", 0}, Field{"length", 8}));
    EXPECT_THAT(constant0Of("deinterlaceShader"), ElementsAre(Field{"type", 0}));
    for (const char* name :
         {"rasterRowShader", "rasterColumnShader", "rasterRandomRowShader", "rasterRandomColumnShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"type", 0}, Field{"length", 4}, Field{"cycle", 8},
                                                   Field{"PI2divideRange", 12}, Field{"divideRange", 16}));
    }
    EXPECT_THAT(constant0Of("rippleShader"),
                ElementsAre(Field{"center", 0}, Field{"multiply", 8}, Field{"offset", 16}, Field{"rippleNum", 20},
                            Field{"interval", 24}, Field{"amplifier", 28}));
    for (const char* name : {"displacementMoveScaleShader", "displacementRotateShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name), ElementsAre(Field{"offset", 0}, Field{"len", 8}, Field{"inverseMaskSize", 16},
                                                   Field{"angleS", 24}, Field{"angleC", 28}, Field{"type", 32}));
    }
    EXPECT_THAT(constant0Of("polarShader"),
                ElementsAre(Field{"rsize", 0}, Field{"offset", 4}, Field{"pix", 8}, Field{"pia", 12}, Field{"pio", 16},
                            Field{"kx", 20}, Field{"ky", 24}));
    for (const char* name : {"bokehDirectGrowShader", "bokehDirectFixedShader", "bokehReducedShader"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(constant0Of(name),
                    ElementsAre(Field{"offset", 0}, Field{"step", 8}, Field{"ratio", 16}, Field{"sampleNum", 24}));
    }
}

// The registry's shells of these filters, as projects saved before the
// filters were drawn knew them: name, items, defaults.
struct ShellRow {
    Effect::ShellEffect::Row row;
    // Values set on the shell before it writes its section.
    std::vector<std::pair<std::wstring, std::string>> values;
};

Effect::ShellEffect::Item shellItem(Effect::ShellEffect::Item::Kind kind, const wchar_t* name, double value = 0,
                                    std::uint8_t itemKind = 0, double minValue = 0, double maxValue = 0,
                                    double step = 1)
{
    Effect::ShellEffect::Item item;
    item.kind = kind;
    item.name = name;
    item.value = value;
    item.itemKind = itemKind;
    item.minValue = minValue;
    item.maxValue = maxValue;
    item.step = step;
    return item;
}

Effect::ShellEffect::Item shellNumber(const wchar_t* name, double value, double minValue, double maxValue, double step)
{
    return shellItem(Effect::ShellEffect::Item::Kind::Number, name, value, Effect::ItemKind::Number, minValue, maxValue,
                     step);
}

Effect::ShellEffect::Row shellRow(const wchar_t* name, const wchar_t* category,
                                  std::vector<Effect::ShellEffect::Item> items,
                                  const std::vector<std::vector<const wchar_t*>>& choices = {})
{
    Effect::ShellEffect::Row row{name, 3, 1, 1, category, nullptr, std::move(items), {}};
    std::size_t next = 0;
    for (auto& item : row.items) {
        if (item.kind != Effect::ShellEffect::Item::Kind::Select)
            continue;
        auto list = std::make_unique<Effect::EffectItemSelect::SharedList>();
        for (const wchar_t* text : choices.at(next++)) {
            item.choices.emplace_back(static_cast<std::int32_t>(item.choices.size()), text);
            list->insert(item.choices.back().first, text);
        }
        row.lists.push_back(std::move(list));
    }
    return row;
}

TEST_F(FilterFrameworkTest, SectionsSavedByTheShellsReadBackUnchanged)
{
    using Kind = Effect::ShellEffect::Item::Kind;
    const auto check = [](const wchar_t* name) { return shellItem(Kind::Check, name); };
    const auto colour = [](const wchar_t* name, double rgb, std::uint8_t kind) {
        return shellItem(Kind::Color, name, rgb, kind);
    };
    const auto select = [](const wchar_t* name, double value) {
        return shellItem(Kind::Select, name, value, Effect::ItemKind::Select);
    };
    std::vector<ShellRow> rows;
    rows.push_back({shellRow(L"発光", L"光効果",
                             {shellNumber(L"強さ", 100, 0, 500, 0.1), shellNumber(L"拡散", 250, 10, 1000, 1),
                              shellNumber(L"しきい値", 80, 0, 200, 0.1), shellNumber(L"拡散速度", 0, 0, 60, 1),
                              colour(L"光色", -1, Effect::ItemKind::ColorUnset), check(L"サイズ固定")}),
                    {{L"強さ", "212.5"}, {L"拡散", "40"}, {L"光色", "ff8000"}, {L"サイズ固定", "1"}}});
    rows.push_back({shellRow(L"閃光", L"光効果",
                             {shellNumber(L"強さ", 100, 0, 100, 0.1), shellNumber(L"X", 0, -2000, 2000, 0.1),
                              shellNumber(L"Y", 0, -2000, 2000, 0.1), select(L"合成モード", 0),
                              colour(L"光色", -1, Effect::ItemKind::ColorUnset), check(L"サイズ固定")},
                             {{L"前方に合成", L"後方に合成", L"光成分のみ"}}),
                    {{L"X", "-12.5"}, {L"合成モード", "光成分のみ"}}});
    rows.push_back(
        {shellRow(L"拡散光", L"光効果",
                  {shellNumber(L"強さ", 50, 0, 100, 0.1), shellNumber(L"拡散", 12, 0, 500, 1), check(L"サイズ固定")}),
         {{L"拡散", "30"}}});
    rows.push_back({shellRow(L"ライト", L"光効果",
                             {shellNumber(L"強さ", 100, 0, 300, 0.1), shellNumber(L"拡散", 25, 0, 500, 1),
                              shellNumber(L"比率", 0, -100, 100, 0.1), check(L"逆光"),
                              colour(L"色", 0xFFFFFF, Effect::ItemKind::Color)}),
                    {{L"比率", "-35.5"}, {L"逆光", "1"}, {L"色", "102030"}}});
    rows.push_back(
        {shellRow(
             L"グロー", L"光効果",
             {shellNumber(L"強さ", 40, 0, 500, 0.01), shellNumber(L"拡散", 50, 0, 500, 1),
              shellNumber(L"角度", 25, -3600, 3600, 0.01), shellNumber(L"しきい値", 80, 0, 200, 0.1),
              shellNumber(L"比率", 100, 0, 100, 0.1), shellNumber(L"ぼかし", 1, 0, 50, 1), select(L"形状", 1),
              colour(L"光色", -1, Effect::ItemKind::ColorUnset), check(L"光成分のみ"), check(L"サイズ固定")},
             {{L"通常", L"クロス(4本)", L"クロス(6本)", L"クロス(8本)", L"クロス(10本)", L"クロス(12本)", L"ライン"}}),
         {{L"角度", "-45.25"}, {L"形状", "ライン"}, {L"光色", "00ff00"}, {L"光成分のみ", "1"}}});
    rows.push_back({shellRow(L"色ずれ", L"光効果",
                             {shellNumber(L"ずれ幅", 5, 0, 2000, 0.1), shellNumber(L"角度", 90, -3600, 3600, 0.01),
                              shellNumber(L"強さ", 100, 0, 100, 1), select(L"色ずれの種類", 0)},
                             {{L"赤緑A", L"赤青A", L"緑青A", L"赤緑B", L"赤青B", L"緑青B"}}),
                    {{L"ずれ幅", "7.5"}, {L"色ずれの種類", "赤青B"}}});
    rows.push_back(
        {shellRow(L"レンズブラー", L"ぼかし",
                  {shellNumber(L"範囲", 5, 0, 1000, 1), shellNumber(L"光の強さ", 32, 0, 60, 0.1),
                   shellItem(Kind::FigureSelect, L"形状", 0, Effect::ItemKind::Select), check(L"サイズ固定")}),
         {{L"範囲", "60"}, {L"形状", "星型"}, {L"サイズ固定", "1"}}});

    const auto margins = [](const wchar_t* check) {
        return std::vector<Effect::ShellEffect::Item>{
            shellNumber(L"上", 0, 0, 4000, 1), shellNumber(L"下", 0, 0, 4000, 1), shellNumber(L"左", 0, 0, 4000, 1),
            shellNumber(L"右", 0, 0, 4000, 1), shellItem(Kind::Check, check)};
    };
    const auto group = [](std::uint8_t members) { return shellItem(Kind::NumberGroup, L"Group", members); };
    rows.push_back({shellRow(L"クリッピング", L"クリッピング", margins(L"中心の位置を変更")),
                    {{L"上", "12"}, {L"右", "300"}, {L"中心の位置を変更", "1"}}});
    rows.push_back({shellRow(L"座標", L"基本効果",
                             {shellNumber(L"X", 0, -100000, 100000, 0.01), shellNumber(L"Y", 0, -100000, 100000, 0.01),
                              shellNumber(L"Z", 0, -100000, 100000, 0.01), group(3)}),
                    {{L"X", "-12.25"}, {L"Z", "640.50"}}});
    rows.push_back({shellRow(L"拡大率", L"基本効果",
                             {shellNumber(L"拡大率", 100, 0, 10000, 0.001), shellNumber(L"X", 100, 0, 10000, 0.001),
                              shellNumber(L"Y", 100, 0, 10000, 0.001), shellNumber(L"Z", 100, 0, 10000, 0.001)}),
                    {{L"拡大率", "50.125"}, {L"Y", "200.000"}}});
    rows.push_back(
        {shellRow(L"透明度", L"基本効果", {shellNumber(L"透明度", 0, 0, 100, 0.01)}), {{L"透明度", "37.50"}}});
    rows.push_back({shellRow(L"回転", L"基本効果",
                             {shellNumber(L"X", 0, -3600, 3600, 0.01), shellNumber(L"Y", 0, -3600, 3600, 0.01),
                              shellNumber(L"Z", 0, -3600, 3600, 0.01)}),
                    {{L"Y", "-720.25"}}});
    rows.push_back({shellRow(L"領域拡張", L"基本効果", margins(L"塗りつぶし")), {{L"左", "40"}, {L"塗りつぶし", "1"}}});
    rows.push_back({shellRow(L"反転", L"基本効果",
                             {shellItem(Kind::Check, L"上下反転"), shellItem(Kind::Check, L"左右反転"),
                              shellItem(Kind::Check, L"輝度反転"), shellItem(Kind::Check, L"色相反転"),
                              shellItem(Kind::Check, L"透明度反転")}),
                    {{L"左右反転", "1"}, {L"透明度反転", "1"}}});

    rows.push_back({shellRow(L"凸エッジ", L"装飾",
                             {shellNumber(L"幅", 4, 0, 100, 1), shellNumber(L"高さ", 1, 0, 3, 0.01),
                              shellNumber(L"角度", 45, -3600, 3600, 0.01)}),
                    {{L"幅", "12"}, {L"高さ", "2.25"}, {L"角度", "-90.50"}}});
    rows.push_back(
        {shellRow(L"エッジ抽出", L"抽出",
                  {shellNumber(L"強さ", 100, 0, 1000, 0.1), shellNumber(L"しきい値", 0, -100, 100, 0.01),
                   colour(L"色", 0xFFFFFF, Effect::ItemKind::Color), shellItem(Kind::Check, L"輝度エッジを抽出", 1),
                   shellItem(Kind::Check, L"透明度エッジを抽出")}),
         {{L"しきい値", "-12.50"}, {L"色", "ff0080"}, {L"輝度エッジを抽出", "0"}, {L"透明度エッジを抽出", "1"}}});
    rows.push_back(
        {shellRow(L"シャープ", L"加工", {shellNumber(L"強さ", 50, 0, 800, 0.1), shellNumber(L"範囲", 5, 0, 100, 1)}),
         {{L"強さ", "612.5"}, {L"範囲", "40"}}});

    const auto file = [](const wchar_t* name) {
        Effect::ShellEffect::Item item = shellItem(Kind::File, name);
        item.text = L"ImageFile (*.*)";
        return item;
    };
    rows.push_back({shellRow(L"縁取り", L"装飾",
                             {shellNumber(L"サイズ", 5, 0, 500, 1), shellNumber(L"ぼかし", 5, 0, 100, 1),
                              colour(L"縁色", 0xFFFFFF, Effect::ItemKind::Color), file(L"パターン画像")}),
                    {{L"サイズ", "41"}, {L"縁色", "336699"}, {L"パターン画像", "C:\\素材\\pattern.png"}}});
    rows.push_back({shellRow(L"枠線", L"装飾",
                             {shellNumber(L"X", 0, -1000, 1000, 1), shellNumber(L"Y", 0, -1000, 1000, 1),
                              shellNumber(L"サイズ", 10, 0, 1000, 1), shellNumber(L"丸み", 0, 0, 1000, 1),
                              colour(L"枠色", 0xFFFFFF, Effect::ItemKind::Color), file(L"パターン画像")}),
                    {{L"X", "-20"}, {L"丸み", "12"}, {L"枠色", "ff0000"}}});
    rows.push_back({shellRow(L"ドロップシャドウ", L"装飾",
                             {shellNumber(L"X", -40, -1000, 1000, 1), shellNumber(L"Y", 24, -1000, 1000, 1),
                              shellNumber(L"濃さ", 40, 0, 100, 0.1), shellNumber(L"拡散", 10, 0, 500, 1),
                              colour(L"影色", 0x000000, Effect::ItemKind::Color),
                              shellItem(Kind::Check, L"影を別オブジェクトで描画")}),
                    {{L"X", "12"}, {L"濃さ", "75.5"}, {L"影色", "202020"}, {L"影を別オブジェクトで描画", "1"}}});

    rows.push_back(
        {shellRow(L"マスク", L"クリッピング",
                  {shellNumber(L"X", 0, -5000, 5000, 0.1), shellNumber(L"Y", 0, -5000, 5000, 0.1),
                   shellItem(Kind::NumberGroup, L"Group", 2), shellNumber(L"回転", 0, -3600, 3600, 0.01),
                   shellNumber(L"サイズ", 100, 0, 4000, 1), shellNumber(L"縦横比", 0, -100, 100, 0.01),
                   shellNumber(L"ぼかし", 0, 0, 1000, 1), shellItem(Kind::MaskSelect, L"マスクの種類"),
                   shellItem(Kind::Check, L"シーンの長さを合わせる"), shellItem(Kind::Check, L"マスクの反転"),
                   shellItem(Kind::Check, L"元のサイズに合わせる")}),
         {{L"X", "-12.5"}, {L"回転", "30.25"}, {L"縦横比", "-50.00"}, {L"マスクの反転", "1"}}});
    rows.push_back({shellRow(L"フェード", L"切り替え効果",
                             {shellNumber(L"イン", 0.5, 0, 10, 0.01), shellNumber(L"アウト", 0.5, 0, 10, 0.01)}),
                    {{L"イン", "1.25"}, {L"アウト", "0.00"}}});
    // The audio filters: kind bytes 3, 2, 2.
    const auto audio = [](Effect::ShellEffect::Row row) {
        row.media = Effect::EffectMedia::Audio;
        row.objectClass = Effect::EffectMedia::Audio;
        return row;
    };
    rows.push_back({audio(shellRow(L"音量フェード", L"音声効果",
                                   {shellNumber(L"イン", 0.5, 0, 10, 0.01), shellNumber(L"アウト", 0.5, 0, 10, 0.01)})),
                    {{L"イン", "2.50"}, {L"アウト", "0.75"}}});
    rows.push_back({audio(shellRow(L"モノラル化", L"音声効果", {shellNumber(L"比率", 0, -100, 100, 0.01)})),
                    {{L"比率", "-37.25"}}});
    rows.push_back(
        {audio(shellRow(L"音量調整", L"音声効果",
                        {shellNumber(L"音量", 100, 0, 1000, 0.01), shellNumber(L"左右", 0, -100, 100, 0.01)})),
         {{L"音量", "250.50"}, {L"左右", "-20"}}});

    rows.push_back(
        {shellRow(L"リサイズ", L"変形",
                  {shellNumber(L"拡大率", 100, 0, 10000, 0.001), shellNumber(L"X", 100, 0, 10000, 0.001),
                   shellNumber(L"Y", 100, 0, 10000, 0.001), check(L"補間なし"), check(L"ピクセル数でサイズ指定")}),
         {{L"拡大率", "37.125"}, {L"Y", "640.000"}, {L"補間なし", "1"}, {L"ピクセル数でサイズ指定", "1"}}});
    rows.push_back({shellRow(L"ノイズ除去", L"加工",
                             {shellNumber(L"強さ", 100, 0, 100, 0.1), shellNumber(L"範囲", 2, 1, 8, 1),
                              shellNumber(L"しきい値", 20, 0, 200, 1)}),
                    {{L"強さ", "62.5"}, {L"範囲", "7"}, {L"しきい値", "150"}}});
    rows.push_back({shellRow(L"インターレース解除", L"加工", {select(L"解除方法", 0)}, {{L"奇数", L"偶数", L"二重化"}}),
                    {{L"解除方法", "二重化"}}});
    rows.push_back({shellRow(L"ノイズ", L"加工",
                             {shellNumber(L"強さ", 100, 0, 200, 0.1), shellNumber(L"速度X", 0, -800, 800, 0.1),
                              shellNumber(L"速度Y", 0, -800, 800, 0.1), shellNumber(L"変化速度", 0, 0, 800, 0.1),
                              shellNumber(L"周期X", 1, 0, 100, 0.01), shellNumber(L"周期Y", 1, 0, 100, 0.01),
                              shellNumber(L"しきい値", 0, 0, 100, 0.1),
                              shellItem(Kind::Integer, L"シード", 0, Effect::ItemKind::Integer, 0, 100),
                              select(L"合成モード", 0), select(L"ノイズの種類", 0)},
                             {{L"アルファ値と乗算", L"明るさと乗算"},
                              {L"Type1", L"Type2", L"Type3", L"Type4", L"Type5", L"Type6"}}),
                    {{L"強さ", "150.5"},
                     {L"速度X", "-12.5"},
                     {L"周期Y", "2.25"},
                     {L"シード", "77"},
                     {L"合成モード", "明るさと乗算"},
                     {L"ノイズの種類", "Type4"}}});
    rows.push_back({shellRow(L"モザイク", L"加工", {shellNumber(L"サイズ", 12, 1, 2000, 1)}), {{L"サイズ", "100"}}});
    rows.push_back({shellRow(L"波紋", L"変形",
                             {shellNumber(L"中心X", 0, -5000, 5000, 0.1), shellNumber(L"中心Y", 0, -5000, 5000, 0.1),
                              shellItem(Kind::NumberGroup, L"Group", 2), shellNumber(L"幅", 30, 1, 400, 0.1),
                              shellNumber(L"高さ", 15, -400, 400, 0.1), shellNumber(L"速度", 150, -2000, 2000, 0.1),
                              shellItem(Kind::Integer, L"波紋数", 0, Effect::ItemKind::Integer, 0, 100),
                              shellItem(Kind::Integer, L"波紋間隔", 0, Effect::ItemKind::Integer, 0, 100),
                              shellItem(Kind::Integer, L"増幅減衰回数", 0, Effect::ItemKind::Integer, -100, 100)}),
                    {{L"中心X", "-12.5"}, {L"高さ", "-40.0"}, {L"波紋数", "3"}, {L"増幅減衰回数", "-7"}}});
    rows.push_back({shellRow(L"ラスター", L"変形",
                             {shellNumber(L"横幅", 100, 0, 2000, 1), shellNumber(L"高さ", 100, 0, 2000, 1),
                              shellNumber(L"周期", 1, -40, 40, 0.01), check(L"縦ラスター"), check(L"ランダム振幅")}),
                    {{L"横幅", "40"}, {L"周期", "-2.50"}, {L"ランダム振幅", "1"}}});
    rows.push_back(
        {shellRow(L"ディスプレイスメントマップ", L"変形",
                  {shellNumber(L"X", 0, -5000, 5000, 0.1), shellNumber(L"Y", 0, -5000, 5000, 0.1),
                   shellItem(Kind::NumberGroup, L"Group", 2), shellNumber(L"回転", 0, -3600, 3600, 0.01),
                   shellNumber(L"サイズ", 200, 0, 4000, 1), shellNumber(L"縦横比", 0, -100, 100, 0.001),
                   shellNumber(L"ぼかし", 5, 0, 1000, 1), shellNumber(L"変形X", 0, -5000, 5000, 0.01),
                   shellNumber(L"変形Y", 0, -5000, 5000, 0.01), shellNumber(L"拡大変形", 0, -5000, 5000, 0.01),
                   shellNumber(L"拡大縦横", 0, -100, 100, 0.001), shellNumber(L"回転変形", 0, -5000, 5000, 0.01),
                   select(L"変形方法", 0), shellItem(Kind::MaskSelect, L"マップの種類"),
                   shellItem(Kind::Check, L"シーンの長さを合わせる"), shellItem(Kind::Check, L"元のサイズに合わせる")},
                  {{L"移動変形", L"拡大変形", L"回転変形"}}),
         {{L"X", "-12.5"},
          {L"縦横比", "-50.000"},
          {L"変形Y", "7.25"},
          {L"変形方法", "回転変形"},
          {L"元のサイズに合わせる", "1"}}});
    rows.push_back({shellRow(L"極座標変換", L"変形",
                             {shellNumber(L"中心幅", 0, 0, 2000, 1), shellNumber(L"拡大率", 100, 100, 800, 0.01),
                              shellNumber(L"回転", 0, -3600, 3600, 0.01), shellNumber(L"渦巻", 0, -8, 8, 0.001)}),
                    {{L"中心幅", "25"}, {L"回転", "-90.00"}, {L"渦巻", "1.250"}}});

    TestSupport::TempFolder folder;
    for (const ShellRow& entry : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(entry.row.name)));
        Effect::ShellEffect shell(entry.row);
        for (const auto& [item, text] : entry.values) {
            ASSERT_NE(shell.findItem(item), nullptr);
            shell.findItem(item)->fromString(text);
        }
        const std::string body = shell.makeIniSectionText();
        for (const auto& [item, text] : entry.values)
            EXPECT_NE(body.find(text), std::string::npos) << text;

        auto effect = effects().findEffect(entry.row.name).createEffect();
        ASSERT_EQ(effect->items.size(), shell.items.size());
        System::IniFile file;
        file.loadFile(folder.write("effect.ini", "[Effect.0]\r\n" + body).wstring());
        effect->loadIniSectionParameter(file.getSection("Effect.0"));
        EXPECT_EQ(effect->makeIniSectionText(), body);
    }
}

// "ワイプ" gained "ワイプの種類" after ぼかし; a section its shell wrote reads
// back with the first wipe and every other value, and writes the rest as
// the shell did.
TEST_F(FilterFrameworkTest, AWipeSectionOfTheShellReadsBackWithTheFirstWipe)
{
    using Kind = Effect::ShellEffect::Item::Kind;
    const Effect::ShellEffect::Row row =
        shellRow(L"ワイプ", L"切り替え効果",
                 {shellNumber(L"イン", 0.5, 0, 10, 0.01), shellNumber(L"アウト", 0.5, 0, 10, 0.01),
                  shellNumber(L"ぼかし", 2, 0, 100, 1), shellItem(Kind::Check, L"縦横比固定", 1),
                  shellItem(Kind::Check, L"反転(イン)"), shellItem(Kind::Check, L"反転(アウト)")});
    Effect::ShellEffect shell(row);
    shell.findItem(L"イン")->fromString("1.50");
    shell.findItem(L"ぼかし")->fromString("12");
    shell.findItem(L"反転(アウト)")->fromString("1");
    const std::string body = shell.makeIniSectionText();

    auto wipe = makeFilter<Effect::WipeFilter>();
    TestSupport::TempFolder folder;
    System::IniFile file;
    file.loadFile(folder.write("effect.ini", "[Effect.0]\r\n" + body).wstring());
    wipe->loadIniSectionParameter(file.getSection("Effect.0"));
    EXPECT_EQ(wipe->wipe.value, 0);
    EXPECT_EQ(wipe->fadeIn.getValueOf(0), 1.5);
    EXPECT_EQ(wipe->blur.getValueOf(0), 12);
    EXPECT_TRUE(wipe->invertOut.value);
    EXPECT_TRUE(wipe->keepAspect.value);
    const std::string text = wipe->makeIniSectionText();
    for (const char* line : {"1.50", "12", "ワイプの種類=ワイプ(円)"})
        EXPECT_THAT(text, HasSubstr(line));
}

} // namespace
