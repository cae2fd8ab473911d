// Objects made on first use: made once, kept, and a missing generator named
// with the interface the object stands for.
#include "media/ComResource.h"

#include "platform/Draw2D.h"

#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;

// The resource starts without a generator, so createResource() throws, and the text of that
// exception is the result. T alone varies, which lets one table compare the interface names.
template <typename T>
std::string missingGeneratorText()
{
    return TestSupport::thrownText([] {
        Media::ComResource<T> empty;
        empty.createResource();
    });
}

TEST(ComResourceTest, MissingGeneratorNamesTheInterface)
{
    const struct {
        std::string text;
        const char* place;
    } cases[] = {
        {missingGeneratorText<Platform::SolidColorBrush>(),
         "Media::ComResource<struct ID2D1SolidColorBrush>::createResource()"},
        {missingGeneratorText<Platform::LinearGradientBrush>(),
         "Media::ComResource<struct ID2D1LinearGradientBrush>::createResource()"},
        {missingGeneratorText<Platform::StrokeStyle>(),
         "Media::ComResource<struct ID2D1StrokeStyle>::createResource()"},
        {missingGeneratorText<Platform::TextFormat>(),
         "Media::ComResource<struct IDWriteTextFormat>::createResource()"},
        {missingGeneratorText<Platform::TextLayout>(),
         "Media::ComResource<struct IDWriteTextLayout>::createResource()"},
        {missingGeneratorText<Platform::Bitmap>(), "Media::ComResource<struct ID2D1Bitmap>::createResource()"},
    };
    // The whole text is compared, not a part of it, so neither the message nor the place may gain
    // or lose a character.
    for (const auto& test : cases)
        EXPECT_EQ(test.text, std::string("resource generator not set.\n\n[Place]\n") + test.place);
}

TEST(ComResourceTest, GeneratorRunsOnceAndAThrowingOneLeavesTheSlotEmpty)
{
    int runs = 0;
    bool fail = true;
    // The generator fills the slot it is handed instead of returning a value. It counts before it
    // may throw, so failed attempts show up in the count too.
    Media::ComResource<Platform::SolidColorBrush> brush([&](std::shared_ptr<Platform::SolidColorBrush>* slot) {
        ++runs;
        if (fail)
            throw std::runtime_error("no brush");
        *slot = std::make_shared<Platform::SolidColorBrush>(Platform::ColorF{1, 0, 0, 1});
    });
    EXPECT_THROW(brush.createResource(), std::runtime_error);
    EXPECT_EQ(brush.resource, nullptr);
    fail = false;
    Platform::SolidColorBrush* made = brush.createResource();
    EXPECT_EQ(brush.createResource(), made);
    // One run threw and one succeeded. The last createResource() found the slot filled and
    // returned the same pointer without a third run.
    EXPECT_EQ(runs, 2);
}

TEST(ComResourceTest, GeneratorReplacingItselfKeepsRunningOnItsCopy)
{
    Media::ComResource<Platform::SolidColorBrush> brush;
    brush.generator = [&brush](std::shared_ptr<Platform::SolidColorBrush>* slot) {
        brush.generator = nullptr; // destroys the original while the copy runs
        *slot = std::make_shared<Platform::SolidColorBrush>(Platform::ColorF{0, 1, 0, 1});
    };
    ASSERT_NE(brush.createResource(), nullptr);
    // By now the generator is null, so this call can succeed only because the slot was filled by
    // the first one. Green 1 shows that the running copy finished its work.
    EXPECT_EQ(brush.createResource()->color.g, 1.0f);
}

} // namespace
