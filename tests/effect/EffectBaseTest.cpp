// The effect's ini section: the exact bytes written, the flags and item
// values read back, the reader's failures, copying item values between
// effects, the legacy section with its renaming table, and the operations
// a class does not implement.
#include "TestEffect.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemInteger.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"
#include "system/File.h"
#include "system/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using EffectTest::FixedTextItem;
using EffectTest::TestFilter;

// An effect with a number-like item 強さ and the check サイズ固定.
class StrengthFilter : public TestFilter {
public:
    // The item is handed the base class's list, which exists before the members of the derived
    // class. Declaration order is therefore the order of the lines in the section.
    FixedTextItem strength{items, L"強さ", "100"};
    Effect::EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

// Reads text as an ini file and gives its section name.
struct LoadedIni {
    // Kept as a member, so the folder lasts as long as the loaded ini does.
    TestSupport::TempFolder folder;
    System::IniFile ini;
    explicit LoadedIni(const std::string& text)
    {
        const auto path = folder.write("effect.ini", text);
        ini.loadFile(path.wstring());
    }
    System::IniFile::SectionRef section(const std::string& name = "Effect.0") const { return ini.getSection(name); }
};

TEST(EffectBaseIniSection, DisabledFilterWritesNameFlagAndEachItemLine)
{
    StrengthFilter effect;
    effect.disable = true;
    // The order is name, flags, items, with CRLF line ends. Flags that are off get no line at all:
    // neither hide nor lock appears.
    EXPECT_EQ(effect.makeIniSectionText(),
              "effect.name=テストフィルタ\r\n"
              "effect.disable=1\r\n"
              "強さ=100\r\n"
              "サイズ固定=0\r\n");
}

TEST(EffectBaseIniSection, NoFlagsAndNoItemsWritesOnlyTheName)
{
    TestFilter effect;
    EXPECT_EQ(effect.makeIniSectionText(), "effect.name=テストフィルタ\r\n");
}

TEST(EffectBaseIniSection, FlagsAreWrittenInTheirOrderAndEmptyValuesStillGetALine)
{
    StrengthFilter effect;
    // An empty value is written as "強さ=", so the key is still there when the section is read.
    effect.strength.text = "";
    effect.hide = true;
    effect.lock = true;
    EXPECT_EQ(effect.makeIniSectionText(),
              "effect.name=テストフィルタ\r\n"
              "display.hide=1\r\n"
              "display.lock=1\r\n"
              "強さ=\r\n"
              "サイズ固定=0\r\n");
}

TEST(EffectBaseIniSection, SaveWritesTheSameBytesToTheFile)
{
    TestSupport::TempFolder folder;
    StrengthFilter effect;
    effect.disable = true;
    const auto path = folder.path() / "out.txt";
    {
        System::File file;
        file.open(path.wstring(), System::File::Write);
        effect.saveIniSectionParameter(file);
    }
    // Binary, so that the CRLF pairs reach the comparison unchanged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), effect.makeIniSectionText());
}

TEST(EffectBaseIniSection, WrittenSectionReadsBackThroughTheIniReader)
{
    StrengthFilter written;
    written.lock = true;
    written.strength.text = "42.5";
    written.fixedSize.value = true;
    // The section text has no header of its own; the caller has to write the bracketed name before
    // it.
    LoadedIni file("[Effect.0]\r\n" + written.makeIniSectionText());
    StrengthFilter read;
    read.loadIniSectionParameter(file.section());
    EXPECT_FALSE(read.disable);
    EXPECT_FALSE(read.hide);
    EXPECT_TRUE(read.lock);
    EXPECT_EQ(read.strength.text, "42.5");
    EXPECT_TRUE(read.fixedSize.value);
}

TEST(EffectBaseIniSection, AbsentFlagKeysClearTheFlags)
{
    StrengthFilter effect;
    // All three are set first, because the writer leaves out flags that are off. A missing key
    // must therefore mean off, or a cleared flag could not survive saving and loading.
    effect.disable = effect.hide = effect.lock = true;
    LoadedIni file("[Effect.0]\neffect.name=テストフィルタ\n");
    effect.loadIniSectionParameter(file.section());
    EXPECT_FALSE(effect.disable);
    EXPECT_FALSE(effect.hide);
    EXPECT_FALSE(effect.lock);
}

TEST(EffectBaseIniSection, FlagValuesAreReadAsLeadingIntegers)
{
    struct Case {
        const char* value;
        bool expected;
    };
    // The leading integer decides and anything but 0 counts as set: "1abc" reads as 1 and "-3" as
    // -3, both true. An empty value is off and does not throw.
    for (const Case& c : {Case{"1abc", true}, Case{"0", false}, Case{"-3", true}, Case{" 2", true}, Case{"", false}}) {
        SCOPED_TRACE(c.value);
        StrengthFilter effect;
        LoadedIni file(std::string("[Effect.0]\neffect.disable=") + c.value + "\n");
        effect.loadIniSectionParameter(file.section());
        EXPECT_EQ(effect.disable, c.expected);
    }
}

TEST(EffectBaseIniSection, FlagWithoutDigitsThrowsBeforeAnyItemIsRead)
{
    StrengthFilter effect;
    // The flag comes first in reading as well. "abc" has no leading integer, so the exception
    // leaves 強さ at 100 although the section offers 7.
    LoadedIni file("[Effect.0]\neffect.disable=abc\n強さ=7\nサイズ固定=1\n");
    EXPECT_THROW(effect.loadIniSectionParameter(file.section()), std::exception);
    EXPECT_EQ(effect.strength.text, "100");
    EXPECT_FALSE(effect.fixedSize.value);
}

TEST(EffectBaseIniSection, RejectedItemValueLogsOneWarningAndTheOthersAreRead)
{
    // The failing item sits between two good ones, which shows that reading goes on after it and
    // not merely up to it.
    class TwoItems : public TestFilter {
    public:
        Effect::EffectItemCheck first{items, L"前", false};
        FixedTextItem strength{items, L"強さ", "100"};
        Effect::EffectItemCheck last{items, L"後", false};
    } effect;
    LoadedIni file("[Effect.0]\n前=1\n強さ=bad\n後=1\n");
    TestSupport::LogCapture log;
    effect.loadIniSectionParameter(file.section());
    EXPECT_TRUE(effect.first.value);
    // A refused value leaves the item as it was; it is not emptied.
    EXPECT_EQ(effect.strength.text, "100");
    EXPECT_TRUE(effect.last.value);
    int warnings = 0;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning) {
            ++warnings;
            EXPECT_EQ(line.function, "Effect::EffectBase::loadIniSectionParameter");
            // The warning carries the text of the conversion error that the item raised.
            EXPECT_NE(line.message.find("invalid stoi argument"), std::string::npos) << line.message;
        }
    EXPECT_EQ(warnings, 1);
}

TEST(EffectBaseIniSection, UnknownKeysAreIgnoredAndMissingItemsKeepTheirValues)
{
    StrengthFilter effect;
    // Set away from its default of false, so keeping the value can be told from resetting it.
    // Items differ from the flags here, which a missing key clears.
    effect.fixedSize.value = true;
    LoadedIni file("[Effect.0]\n知らない=1\n強さ=3\n");
    effect.loadIniSectionParameter(file.section());
    EXPECT_EQ(effect.strength.text, "3");
    EXPECT_TRUE(effect.fixedSize.value);
}

TEST(EffectBaseIniSection, ItemNamedLikeAFlagKeyCannotForgeAnExtraLine)
{
    StrengthFilter effect;
    // Written out as it stands, the line break would start a new line that the reader takes for
    // the disable flag.
    effect.strength.text = "1\r\neffect.disable=1";
    const std::string text = effect.makeIniSectionText();
    EXPECT_EQ(text.find("\neffect.disable"), std::string::npos) << text;
}

TEST(EffectBaseSetItemData, CopiesEveryItemValueAndLeavesTheFlags)
{
    StrengthFilter source;
    source.strength.text = "9";
    source.fixedSize.value = true;
    // Source and target have different flags set, so the checks show both that disable is not
    // copied over and that lock is not cleared.
    source.disable = true;
    StrengthFilter target;
    target.lock = true;
    target.setItemData(source);
    EXPECT_EQ(target.strength.text, "9");
    EXPECT_TRUE(target.fixedSize.value);
    EXPECT_FALSE(target.disable);
    EXPECT_TRUE(target.lock);
}

TEST(EffectBaseSetItemData, UnequalItemCountsThrowAndChangeNothing)
{
    StrengthFilter target;
    // One item against the target's two. The name matches on purpose: the count decides, not
    // whether the items would fit.
    class OneItem : public TestFilter {
    public:
        FixedTextItem strength{items, L"強さ", "5"};
    } source;
    // 27 is the length of the expected text including its line break; what follows it is the place
    // of the throw, checked separately.
    EXPECT_EQ(TestSupport::thrownText([&] { target.setItemData(source); }).substr(0, 27),
              "different number of items.\n");
    EXPECT_NE(TestSupport::thrownText([&] { target.setItemData(source); }).find("Effect::EffectBase::setItemData()"),
              std::string::npos);
    // Still 100 and not the source's 5, so the counts are compared before the first value is
    // copied.
    EXPECT_EQ(target.strength.text, "100");
}

TEST(EffectBaseOperations, UnimplementedOperationsThrowWithTheirQualifiedName)
{
    TestFilter effect;
    Render::RenderObject object;
    const std::string inputVideo = TestSupport::thrownText([&] { effect.inputVideo(object); });
    // rfind() with position 0 finds the text only at the very start, which makes this a test for a
    // prefix.
    EXPECT_EQ(inputVideo.rfind("not implement.", 0), 0u) << inputVideo;
    EXPECT_NE(inputVideo.find("[Place]\nEffect::EffectBase::inputVideo()"), std::string::npos);
    EXPECT_NE(TestSupport::thrownText([&] { effect.getLayerRange(); }).find("Effect::EffectBase::getLayerRange()"),
              std::string::npos);
    // The neutral operations answer without failing.
    EXPECT_EQ(effect.getMediaValue(0), 0);
    EXPECT_EQ(effect.getDefaultInput(), nullptr);
    EXPECT_EQ(effect.getWaveform(), nullptr);
    Effect::ItemEvent event;
    EXPECT_FALSE(effect.itemEvent(event));
    // Without an override the display name is the effect's own name.
    EXPECT_EQ(effect.getDisplayName(), L"テストフィルタ");
}

TEST(EffectBaseNewEffect, HasItsKindBytesAndNoFlags)
{
    TestFilter effect;
    EXPECT_EQ(effect.type, 3);
    EXPECT_EQ(effect.media, 1);
    EXPECT_EQ(effect.objectClass, 1);
    // An empty string, not null, so the category can be read as text without a check.
    EXPECT_STREQ(effect.category, L"");
    EXPECT_FALSE(effect.disable || effect.hide || effect.lock);
}

// The legacy object file's sections, with the renaming table of the effect
// configuration.
class EffectBaseSkoSection : public ::testing::Test {
protected:
    class Legacy : public TestFilter {
    public:
        Effect::EffectItemColor color{items, L"色", 0, 0, 0};
        Effect::EffectItemInteger count{items, L"数", 1, 1, 0, 100};
        // Its name is the target of the key "old" in the table below, so it can be reached under
        // both names.
        Effect::EffectItemInteger renamed{items, L"新しい名前", 0, 0, 0, 100};
    };

    // The renaming table comes from the user's effect.conf, over the
    // shipped one.
    void SetUp() override
    {
        // Written before the service is built. "old" leads to an item that Legacy has, "nowhere"
        // to one that it lacks.
        environment_.writeUser("effect.conf", "[OldScript.テストフィルタ]\r\nold=新しい名前\r\nnowhere=無い\r\n");
        // The tests never use settings_ by name; the service only has to be alive while an effect
        // looks up the table.
        settings_ = std::make_unique<Setting::SettingService>(metrics_);
    }

    // Declared before the service and so destroyed after it, together with the metrics.
    SettingTest::SettingEnvironment environment_;
    SettingTest::FakeMetrics metrics_;
    std::unique_ptr<Setting::SettingService> settings_;
};

TEST_F(EffectBaseSkoSection, ReadsItemsByNameAndByRenamedLegacyName)
{
    Legacy effect;
    effect.lock = true;
    // 数 is found by its own name and old through the table. nowhere has a table entry but no item,
    // unknown has neither; both are passed over without a warning.
    LoadedIni file("[vo]\n_name=テストフィルタ\n_disable=1\n色=ff8000\nold=12\n数=5\nnowhere=3\nunknown=4\n");
    TestSupport::LogCapture log;
    effect.loadSkoSectionParameter(file.section("vo"));
    EXPECT_TRUE(effect.disable);
    // The section has no key for lock and the flag stays set, whereas loadIniSectionParameter()
    // would clear it.
    EXPECT_TRUE(effect.lock);
    // ff8000 is read as two hex digits a channel: ff is 255 and 80 is 128.
    EXPECT_EQ(effect.color.red, 255);
    EXPECT_EQ(effect.color.green, 128);
    EXPECT_EQ(effect.renamed.value, 12);
    EXPECT_EQ(effect.count.value, 5);
    for (const auto& line : log.lines())
        EXPECT_NE(line.type, &System::Log::Type::warning) << line.message;
}

TEST_F(EffectBaseSkoSection, UnreadableEntryWarnsWithEffectAndKeyAndGoesOn)
{
    Legacy effect;
    // The unreadable entry comes first, so the 7 in the renamed item proves that the loop went on
    // after the warning.
    LoadedIni file("[vo]\n数=xyz\nold=7\n");
    TestSupport::LogCapture log;
    effect.loadSkoSectionParameter(file.section("vo"));
    EXPECT_EQ(effect.renamed.value, 7);
    int warnings = 0;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning) {
            ++warnings;
            EXPECT_EQ(line.function, "Effect::EffectBase::loadSkoSectionParameter");
            EXPECT_EQ(line.message, "ini file effect parameter invalid. [テストフィルタ](数)");
        }
    EXPECT_EQ(warnings, 1);
}

TEST_F(EffectBaseSkoSection, FindOldScriptItemNeedsBothTheKeyAndTheItem)
{
    Legacy effect;
    // The result points to the effect's own member, not to a copy, and is valid only as long as
    // the effect.
    EXPECT_EQ(effect.findOldScriptItem(L"old"), &effect.renamed);
    // The two nulls have different causes: this key is in the table but names no item of the
    // effect, the next one is not in the table.
    EXPECT_EQ(effect.findOldScriptItem(L"nowhere"), nullptr);
    EXPECT_EQ(effect.findOldScriptItem(L"missing"), nullptr);
}

} // namespace
