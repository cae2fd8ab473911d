// 拡張色設定: which colour item takes which setting along the object chain,
// and the filters whose colours follow it.

#include "edit/Object.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ColorChangeFilter.h"
#include "effect/filter/ExpandedColorFilter.h"
#include "effect/filter/MonochromeFilter.h"
#include "media/Direct2DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

// Three colour items with other items between them.
class ThreeColours : public Effect::EffectBase {
public:
    // The type is a parameter because the colour lookup treats an input differently from a filter.
    explicit ThreeColours(std::uint8_t type = EffectType::Filter)
        : EffectBase(type == EffectType::Input ? L"三色入力" : L"三色", type, EffectMedia::Video)
    {
    }
    // Passes the type on, so that a copy of the input variant is an input too.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ThreeColours>(type); }

    // The number items stand between the colours on purpose: settings are handed out by counting
    // colour items alone, so first, second and third are numbers 0, 1 and 2 wherever the others
    // stand.
    Effect::EffectItemNumber size{items, L"サイズ", 1, 0, 10, 1};
    Effect::EffectItemColor first{items, L"色1", 1, 2, 3};
    Effect::EffectItemColor second{items, L"色2", 4, 5, 6, Effect::ItemKind::ColorUnset};
    Effect::EffectItemNumber other{items, L"他", 1, 0, 10, 1};
    Effect::EffectItemColor third{items, L"色3", 7, 8, 9};
};

// A plain filter of another name.
class OtherFilter : public Effect::EffectBase {
public:
    OtherFilter() : EffectBase(L"他のフィルタ", EffectType::Filter, EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<OtherFilter>(); }
};

// Tests build settings with setting, line them up behind an effect with contextOf, and read
// through bytes what a colour item resolves to. The order in the list given to contextOf is what
// decides the outcome.
class ExpandedColorTest : public TestSupport::FilterTest {
protected:
    std::shared_ptr<Effect::ExpandedColorFilter> setting(double r, double g, double b)
    {
        auto made = makeFilter<Effect::ExpandedColorFilter>();
        set(made->red, r);
        set(made->green, g);
        set(made->blue, b);
        return made;
    }

    // A render context over one object holding effects, with the colour
    // conversion on.
    Render::RenderObject contextOf(std::vector<std::shared_ptr<Effect::EffectBase>> effects)
    {
        // Held in a member so that the object lives on after this function returns; a second call
        // replaces it.
        object_ = std::make_shared<Edit::Object>();
        object_->effects = std::move(effects);
        Render::RenderObject context;
        context.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object_});
        // These tests do not go through renderObject, which sets the flag from the chain, so it is
        // set by hand.
        context.colorConversion = true;
        return context;
    }

    // Scales to 0-255 and rounds, so that a value such as 10/255 compares as exactly 10 in spite
    // of float error.
    static std::vector<int> bytes(const Effect::EffectItemColor& item, const Render::RenderObject& context)
    {
        const Media::ColorF c = item.getColor(&context);
        return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                static_cast<int>(std::lround(c.b * 255))};
    }

    std::shared_ptr<Edit::Object> object_;
};

using testing::ElementsAre;

// Colour number n takes the nth setting behind its effect. There are two settings here, so the
// third colour finds none and falls back to its own 7, 8, 9.
TEST_F(ExpandedColorTest, ColourItemsTakeTheFollowingSettingsInTurn)
{
    auto colours = std::make_shared<ThreeColours>();
    Render::RenderObject context = contextOf({colours, setting(10, 20, 30), setting(40, 50, 60)});
    EXPECT_THAT(bytes(colours->first, context), ElementsAre(10, 20, 30));
    EXPECT_THAT(bytes(colours->second, context), ElementsAre(40, 50, 60));
    EXPECT_THAT(bytes(colours->third, context), ElementsAre(7, 8, 9));
    // Without the flag every item keeps its own colour.
    context.colorConversion = false;
    EXPECT_THAT(bytes(colours->first, context), ElementsAre(1, 2, 3));
}

TEST_F(ExpandedColorTest, ValuesBeyondTheLimitsAreClampedToAByte)
{
    auto colours = std::make_shared<ThreeColours>();
    auto bright = setting(0, 128, 255);
    // As a movement may leave them: stored past the item's limits.
    bright->red.values = {300};
    bright->green.values = {-20};
    Render::RenderObject context = contextOf({colours, bright});
    // 300 ends as 255 and -20 as 0, while blue passes unchanged at the upper limit.
    EXPECT_THAT(bytes(colours->first, context), ElementsAre(255, 0, 255));
}

// The walk along the chain ends at the first effect that is not a setting, so the one behind the
// other filter is never reached.
TEST_F(ExpandedColorTest, AnotherFilterInBetweenKeepsTheEffectsOwnColours)
{
    auto colours = std::make_shared<ThreeColours>();
    Render::RenderObject context = contextOf({colours, std::make_shared<OtherFilter>(), setting(10, 20, 30)});
    EXPECT_THAT(bytes(colours->first, context), ElementsAre(1, 2, 3));
    // An item of no effect in the chain keeps its colour too.
    ThreeColours stranger;
    // The lookup starts from the place of the item's owner in the chain; stranger has no place
    // there.
    EXPECT_THAT(bytes(stranger.first, context), ElementsAre(1, 2, 3));
}

TEST_F(ExpandedColorTest, AfterAnInputTheWalkStartsOneEffectLater)
{
    auto input = std::make_shared<ThreeColours>(EffectType::Input);
    // The output stands between the input and its filters.
    Render::RenderObject context = contextOf({input, setting(99, 99, 99), setting(10, 20, 30)});
    // The effect right behind the input is passed over whatever it is, so the 99s are lost and the
    // first colour gets 10, 20, 30. Nothing is left for the second.
    EXPECT_THAT(bytes(input->first, context), ElementsAre(10, 20, 30));
    EXPECT_THAT(bytes(input->second, context), ElementsAre(4, 5, 6));
}

TEST_F(ExpandedColorTest, MonochromeFollowsItAndTheChromaKeyDoesNot)
{
    auto mono = makeFilter<Effect::MonochromeFilter>();
    auto chroma = makeFilter<Effect::ChromaKeyFilter>();
    chroma->keyColor.unset = false;
    chroma->keyColor.red = 0;
    chroma->keyColor.green = 0;
    chroma->keyColor.blue = 255;
    set(chroma->boundary, 0);
    // Each filter has a red setting directly behind it. The chroma key in third place also ends
    // the walk that starts at the monochrome filter.
    Render::RenderObject context = contextOf({mono, setting(255, 0, 0), chroma, setting(255, 0, 0)});
    run(*mono, solid(1, 1, {1, 1, 1, 1}), &context);
    const auto& yuv = mono->getCommonResource()->constants.yuv;
    // Pure red has a luma of 0.299 and a V of 0.5; the values show that the setting's red was
    // used.
    EXPECT_FLOAT_EQ(yuv[0], 0.299f);
    EXPECT_FLOAT_EQ(yuv[2], 0.5f);
    // The key stays blue: a blue picture is keyed away.
    const TestSupport::Picture keyed = run(*chroma, solid(2, 2, {0, 0, 1, 1}), &context);
    // U is 0.5 for pure blue but about -0.169 for red, so this would fail if the key took the
    // setting.
    EXPECT_FLOAT_EQ(chroma->getCommonResource()->constants.keyU, 0.5f);
    EXPECT_EQ(keyed.at(0, 0, 3), 0.0f);
}

// The filter's two colours count in item order, before and then after. With a single black setting
// the after colour keeps its own luma of 1; a second, red one brings it to 0.299.
TEST_F(ExpandedColorTest, AfterColourChangeTheFirstSettingIsTheBeforeColourTheSecondTheAfter)
{
    auto change = makeFilter<Effect::ColorChangeFilter>();
    change->beforeColor.unset = false;
    {
        Render::RenderObject context = contextOf({change, setting(0, 0, 0)});
        run(*change, solid(1, 1, {1, 0, 0, 1}), &context);
        const auto& c = change->getCommonResource()->constants;
        // Black has a luma of 0, yet the constant holds 0.001, so it is not a plain conversion of
        // the colour.
        EXPECT_EQ(c.beforeY, 0.001f);
        EXPECT_FLOAT_EQ(c.afterY, 1.0f);
    }
    {
        Render::RenderObject context = contextOf({change, setting(0, 0, 0), setting(255, 0, 0)});
        run(*change, solid(1, 1, {1, 0, 0, 1}), &context);
        const auto& c = change->getCommonResource()->constants;
        EXPECT_EQ(c.beforeY, 0.001f);
        EXPECT_FLOAT_EQ(c.afterY, 0.299f);
    }
}

TEST_F(ExpandedColorTest, TheRegistryInstallsTheLookup)
{
    ASSERT_TRUE(Render::RenderObject::installedColorConversion());
    auto colours = std::make_shared<ThreeColours>();
    Render::RenderObject context = contextOf({colours, setting(10, 20, 30)});
    // The context brings no conversion of its own, so the colour found below must come from the
    // installed one.
    EXPECT_FALSE(context.convertColor);
    EXPECT_THAT(bytes(colours->first, context), ElementsAre(10, 20, 30));
}

// The whole object task: the flag set from the chain, the figure's colour
// looked up through the installed conversion while the input draws.
TEST_F(ExpandedColorTest, AFigureFollowedByTheSettingDrawsTheSetColour)
{
    // Declared first, so the service is destroyed after the effects and the frame that are used
    // with it.
    Media::Direct2DService direct2D;
    auto figure = effects().createEffect(L"図形");
    ASSERT_TRUE(figure);
    figure->findItem(L"図形の種類")->fromString("四角形");
    figure->findItem(L"サイズ")->fromString("16");
    figure->findItem(L"色")->fromString("ffffff");
    auto object = std::make_shared<Edit::Object>();
    object->start = 0;
    object->end = 10;
    // The standard output takes the place behind the input that the colour walk skips, so the
    // setting in third place belongs to the figure's first colour.
    object->effects = {figure, effects().createEffect(L"標準描画"), setting(10, 200, 30)};
    Render::RenderObject render;
    // The render context refers to the object, the device and the frame by address; all of them
    // outlive the call to renderObject.
    render.object = object.get();
    render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
    render.device = &direct3D();
    render.setTime(0);
    render.sectionPosition = Effect::SectionPosition(*object, 0, 0);
    Media::RenderBuffer frame;
    render.frameBuffer = &frame;
    std::vector<float> drawn;
    // The pixels are copied out during the callback, so nothing refers to the image afterwards. If
    // no image arrives, drawn stays empty and the size check below stops the test.
    render.outputVideo = [&](Render::RenderObject&, Media::RenderBuffer&, Media::ResourceBuffer* image) {
        if (image)
            drawn = image->texture->readFloat();
    };
    render.renderObject();
    // The test never sets this flag; renderObject found the setting in the chain.
    EXPECT_TRUE(render.colorConversion);
    ASSERT_EQ(drawn.size(), 16u * 16u * 4u);
    // The middle texel, away from the anti-aliased border.
    const float* texel = &drawn[(8 * 16 + 8) * 4];
    // The tolerance is about half a byte step (1/255 is 0.0039), so a colour that is off by one
    // would be noticed.
    EXPECT_NEAR(texel[0], 10 / 255.0f, 2e-3f);
    EXPECT_NEAR(texel[1], 200 / 255.0f, 2e-3f);
    EXPECT_NEAR(texel[2], 30 / 255.0f, 2e-3f);
    EXPECT_NEAR(texel[3], 1.0f, 2e-3f);
}

} // namespace
