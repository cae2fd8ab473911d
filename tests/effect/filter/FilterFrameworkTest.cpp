// The shape every built-in filter follows: resources made once and shared,
// the image passed on, grown or ended, and the constant layouts the passes
// write.

#include "effect/filter/BlurDirectionFilter.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/BorderBlurFilter.h"
#include "effect/filter/FilterPass.h"
#include "media/ShaderCompile.h"

#include "support/FilterTest.h"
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
}

} // namespace
