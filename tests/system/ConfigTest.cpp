// Typed configuration values bound to keys of an ini section.
#include "system/Config.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using System::Config;
using System::IniFile;
using TestSupport::LogCapture;

// An owner with one value of each kind, like a service with its group.
struct Owner {
    // The start values differ from the defaults 7, 120 and "default", so a test can tell a target
    // that was never written from one that was reset.
    int32_t count = -1;
    float ratio = -1.0f;
    std::wstring name = L"untouched";

    // The group has to stay above its parameters: members are built in declaration order, and each
    // parameter takes the group in its constructor.
    Config config{"Owner"};
    Config::Int countParameter{config, "Count", &count, 7};
    Config::Float ratioParameter{config, "Ratio", &ratio, 120.0f};
    Config::String nameParameter{config, "Name", &name, L"default"};
};

// Gives the raw text stored under a key. An absent key comes back as "(missing)", which keeps it
// apart from a key whose text is empty.
std::string text(IniFile& ini, const char* section, const char* key)
{
    auto ref = ini.getSection(section);
    auto found = ref.getKeys().find(key);
    return found == ref.getKeys().end() ? "(missing)" : found->second.text;
}

// Building a parameter adds it to its group, so the list follows the declaration order in Owner.
// The targets keep their sentinels because nothing is written to them before a load.
TEST(Config, ParametersJoinTheGroupInOrderAndLeaveTheTargetAlone)
{
    Owner owner;
    ASSERT_EQ(owner.config.parameters.size(), 3u);
    EXPECT_STREQ(owner.config.parameters[0]->key, "Count");
    EXPECT_STREQ(owner.config.parameters[2]->key, "Name");
    EXPECT_EQ(owner.count, -1);
    EXPECT_EQ(owner.name, L"untouched");
}

TEST(Config, LoadReadsEachKindAndFallsBackOnBadText)
{
    struct Case {
        const char* count;
        const char* ratio;
        int32_t expectedCount;
        float expectedRatio;
    };
    // The number at the start counts and the rest is ignored, so "12abc" gives 12. Without a
    // number, or with one out of range, the default is used: 99999999999 is above the int32_t
    // limit of 2147483647, and 1e99 is above the float limit of about 3.4e38. The two kinds differ
    // on "0x20": the integer is decimal and stops at the x with 0, while the float takes the
    // hexadecimal form and gives 32.
    const Case cases[] = {
        {"12abc", "0.5", 12, 0.5f},   {"abc", "abc", 7, 120.0f},          {"", "", 7, 120.0f},
        {" -3", "-1e2", -3, -100.0f}, {"99999999999", "1e99", 7, 120.0f}, {"0x20", "0x20", 0, 32.0f},
        {"--5", "--5", 7, 120.0f},    {"+-2", "+-2.5", 7, 120.0f},
    };
    // One capture spans the whole loop, so a line logged for any of the cases fails the check at
    // the end.
    LogCapture log;
    for (const auto& c : cases) {
        IniFile ini;
        ini.getValueRef("Owner", "Count").text = c.count;
        ini.getValueRef("Owner", "Ratio").text = c.ratio;
        Owner owner;
        Config::load(owner.config, ini);
        EXPECT_EQ(owner.count, c.expectedCount) << c.count;
        EXPECT_EQ(owner.ratio, c.expectedRatio) << c.ratio;
        // A missing key gives the default.
        EXPECT_EQ(owner.name, L"default");
    }
    // Bad text gives the default in silence.
    EXPECT_TRUE(log.lines().empty());
}

TEST(Config, EmptyStringIsAValueNotAMissingKey)
{
    IniFile ini;
    ini.getValueRef("Owner", "Name").text = "";
    Owner owner;
    Config::load(owner.config, ini);
    EXPECT_EQ(owner.name, L"");
    // E3 81 82 is the UTF-8 form of U+3042. The byte FF can't occur in UTF-8, so it turns into the
    // replacement character U+FFFD and the text before it is kept. The second load also shows that
    // a target can be loaded again over an earlier value.
    ini.getValueRef("Owner", "Name").text = "\xE3\x81\x82\xFF";
    Config::load(owner.config, ini);
    EXPECT_EQ(owner.name, L"\u3042\uFFFD");
}

TEST(Config, MissingSectionResetsEverythingAndCreatesNothing)
{
    IniFile ini;
    Owner owner;
    Config::load(owner.config, ini);
    EXPECT_EQ(owner.count, 7);
    EXPECT_EQ(owner.ratio, 120.0f);
    EXPECT_EQ(owner.name, L"default");
    // A load must look the section up without inserting it. Otherwise reading settings would leave
    // empty sections behind in the file.
    EXPECT_TRUE(ini.getSections().empty());
    // The save writes every parameter, defaults included.
    Config::save(owner.config, ini);
    EXPECT_EQ(text(ini, "Owner", "Count"), "7");
    EXPECT_EQ(text(ini, "Owner", "Ratio"), "120.000000");
    EXPECT_EQ(text(ini, "Owner", "Name"), "default");
}

TEST(Config, SaveWritesTheTextFormsWithoutRegardToTheLocale)
{
    // With a null locale setlocale only asks for the current name. The result is copied because a
    // later setlocale call may overwrite the buffer it points to. If the German locale is not
    // installed, the next call changes nothing and the cases run in the current locale.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // German numbers in the C library when the locale exists (decimal comma).
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case {
        int32_t count;
        float ratio;
        const char* countText;
        const char* ratioText;
    };
    // The floats have exact binary forms that fit in six decimals, so the round trip can be
    // compared with ==. The lowest int32_t is written as a subtraction because 2147483648 does not
    // fit in an int before the minus sign is applied.
    const Case cases[] = {
        {-3, 0.5f, "-3", "0.500000"},
        {2147483647, 120.0f, "2147483647", "120.000000"},
        {0, -0.25f, "0", "-0.250000"},
        {-2147483647 - 1, 10000.0f, "-2147483648", "10000.000000"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        Owner owner;
        owner.count = c.count;
        owner.ratio = c.ratio;
        // Four katakana, which become twelve bytes of UTF-8 in the file, three for each character.
        owner.name = L"\u30b0\u30ea\u30c3\u30c9";
        Config::save(owner.config, ini);
        EXPECT_EQ(text(ini, "Owner", "Count"), c.countText);
        EXPECT_EQ(text(ini, "Owner", "Ratio"), c.ratioText);
        EXPECT_EQ(text(ini, "Owner", "Name"), "\xE3\x82\xB0\xE3\x83\xAA\xE3\x83\x83\xE3\x83\x89");
        // And it reads back to the same values.
        Owner again;
        Config::load(again.config, ini);
        EXPECT_EQ(again.count, c.count);
        EXPECT_EQ(again.ratio, c.ratio);
        EXPECT_EQ(again.name, owner.name);
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECT and not ASSERT, so a failed one does not return before this line.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Config, BadTextIsReplacedByTheDefaultAtTheNextSave)
{
    IniFile ini;
    ini.getValueRef("Owner", "Count").text = "abc";
    Owner owner;
    Config::load(owner.config, ini);
    // The load put 7 into the target but left the file's text as it was. The text is replaced when
    // the save writes the target's current value.
    EXPECT_EQ(text(ini, "Owner", "Count"), "abc");
    Config::save(owner.config, ini);
    EXPECT_EQ(text(ini, "Owner", "Count"), "7");
}

TEST(Config, GroupsSharingASectionTouchOnlyTheirOwnKeys)
{
    IniFile ini;
    ini.getValueRef("Edit", "Foreign").text = "kept";
    ini.getValueRef("Edit", "A").text = "1";
    ini.getValueRef("Edit", "B").text = "2";
    int32_t a = 0, b = 0;
    Config first{"Edit"};
    Config::Int aParameter{first, "A", &a, 10};
    Config second{"Edit"};
    Config::Int bParameter{second, "B", &b, 20};
    Config::load(first, ini);
    Config::load(second, ini);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    a = 5;
    b = 6;
    // Changes the key of the second group behind its back. Saving the first group must not write
    // it, and the later save of the second group replaces it with 6, the value in its own target.
    ini.getValueRef("Edit", "B").text = "changed by someone else";
    Config::save(first, ini);
    EXPECT_EQ(text(ini, "Edit", "A"), "5");
    EXPECT_EQ(text(ini, "Edit", "B"), "changed by someone else");
    EXPECT_EQ(text(ini, "Edit", "Foreign"), "kept");
    Config::save(second, ini);
    EXPECT_EQ(text(ini, "Edit", "B"), "6");
}

TEST(Config, BindingLoadsWhenMadeAndSavesWhenGone)
{
    IniFile ini;
    ini.getValueRef("Owner", "Count").text = "3";
    {
        Owner owner;
        // The binding is declared after the owner and so is destroyed before it. Its closing save
        // can still read the count and ratio set below.
        Config::Binding binding(owner.config, &ini);
        EXPECT_EQ(owner.count, 3);
        owner.count = 4;
        owner.ratio = 1.5f;
    }
    EXPECT_EQ(text(ini, "Owner", "Count"), "4");
    EXPECT_EQ(text(ini, "Owner", "Ratio"), "1.500000");
}

// Every live binding to a file saves at once, as the owners' going would:
// where two groups write one key, the one bound first wins, as it does when
// the owners go in reverse order. A binding already gone, or bound to another
// file, is left alone.
TEST(Config, SaveAllSavesTheLiveBindingsOfOneFileTheFirstMadeLast)
{
    // Both files are declared ahead of the bindings, so they are still alive when the bindings
    // save at the end of the test.
    IniFile ini;
    IniFile other;
    Owner first;
    Config::Binding firstBinding(first.config, &ini);
    Owner second;
    Config::Binding secondBinding(second.config, &ini);
    Owner elsewhere;
    Config::Binding elsewhereBinding(elsewhere.config, &other);
    {
        // When this scope closes, the file holds a count of 99. A binding that stayed registered
        // after its end would take part in saveAll with an owner that no longer exists.
        Owner gone;
        Config::Binding goneBinding(gone.config, &ini);
        gone.count = 99;
    }
    first.count = 1;
    second.count = 2;
    second.name = L"second";
    elsewhere.count = 3;
    ini.getValueRef("Owner", "Foreign").text = "kept";

    // The second group is written first and the first group after it, so Count goes from 99 to 2
    // to 1. Name goes to "second" and then to "default", which the first owner got when its
    // binding loaded the empty file.
    Config::Binding::saveAll(ini);
    EXPECT_EQ(text(ini, "Owner", "Count"), "1");
    EXPECT_EQ(text(ini, "Owner", "Name"), "default");
    EXPECT_EQ(text(ini, "Owner", "Foreign"), "kept");
    // The binding to the other file is still alive here and has not saved yet, so its count of 3
    // must not have reached that file.
    EXPECT_EQ(text(other, "Owner", "Count"), "(missing)");
}

TEST(Config, NullSectionOrFileIsNeitherReadNorWritten)
{
    IniFile ini;
    ini.getValueRef("Owner", "Count").text = "3";
    {
        Owner owner;
        // The section is cleared before the binding is made, since the binding loads at once. The
        // count then stays at -1 instead of becoming 3 or the default 7.
        owner.config.section = nullptr;
        Config::Binding binding(owner.config, &ini);
        EXPECT_EQ(owner.count, -1);
    }
    // Checked after the scope has closed, so it covers the binding's closing save as well as its
    // load.
    EXPECT_EQ(ini.getSections().size(), 1u);
    EXPECT_EQ(text(ini, "Owner", "Count"), "3");
    {
        Owner owner;
        Config::Binding binding(owner.config, nullptr);
        EXPECT_EQ(owner.count, -1);
    }
}

} // namespace
