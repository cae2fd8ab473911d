// Style colours read through the ini values, checked against the colour
// helper of the drawing layer: both must read every text the same way.
#include "media/ColorHelper.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using System::IniFile;

// The colour helper's reading, or nothing when it refuses the text.
bool helperReads(const std::string& text, float* rgba)
{
    try {
        const Media::ColorF colour = Media::ColorHelper::parseHexToFloat(text);
        rgba[0] = colour.r;
        rgba[1] = colour.g;
        rgba[2] = colour.b;
        rgba[3] = colour.a;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool iniReads(const std::string& text, float* rgba)
{
    try {
        IniFile::VALUE(text, nullptr, nullptr, 0).toRGBA(rgba);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(StyleColour, IniValuesReadColoursLikeTheColourHelper)
{
    const char* texts[] = {"ff8000",  "FF8000",   "ff800080", " 0a0b0c ", "00000000", "fff",    "",       "    ",
                           "ff80000", "\tff8000", "gg0000",   "f g000",   "#ff800",   "-1ff00", "+fff00", "0x0000"};
    for (const char* text : texts) {
        float expected[4] = {}, actual[4] = {};
        const bool helper = helperReads(text, expected);
        EXPECT_EQ(iniReads(text, actual), helper) << '"' << text << '"';
        if (!helper)
            continue;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(actual[i], expected[i]) << '"' << text << "\" channel " << i;
    }
}

TEST(StyleColour, EveryShippedColourReads)
{
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService service(metrics);
    const auto section = service.color.getSection();
    ASSERT_GE(section.getKeys().size(), 72u);
    for (const auto& [key, value] : section.getKeys()) {
        for (const auto& item : value.split(",")) {
            float rgba[4];
            EXPECT_NO_THROW(item.toRGBA(rgba)) << key;
        }
    }
    // The keys the brushes and the render worker name are all there.
    for (const char* key : {"Background", "Border", "FooterProgress", "ObjectAudio", "ClippingObject",
                            "ClippingObjectMask", "ObjectWaveform", "Anchor", "CenterGroup", "HandleZHover",
                            "OutsideDisplay", "LevelMeterRed", "LevelMeterYellow", "LevelMeterGreen"}) {
        EXPECT_TRUE(section.getKeys().count(key)) << key;
    }
}

} // namespace
