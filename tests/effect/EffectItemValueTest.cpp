// The value items' text forms and readers: check, integer, colour, text,
// string, file, button and YUV; copying, comparing and cloning; the legacy
// readers; the changed range of text items.
#include "TestEffect.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/EffectItemYUV.h"
#include "media/YUVformat.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

namespace {

using Items = Effect::EffectItem::ItemList;

TEST(EffectItemBase, ItemsRegisterInConstructionOrderAndClonesNowhere)
{
    // The list holds plain pointers to items that live on the stack. Declared first, it is
    // destroyed last and is still there for as long as the items are.
    Items items;
    Effect::EffectItemCheck a(items, L"a", true);
    Effect::EffectItemInteger b(items, L"b", 1, 1, 0, 10);
    // An assertion and not an expectation, because the indexing below would run past a shorter
    // list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], &a);
    EXPECT_EQ(items[1], &b);
    a.notifyChange = true;
    // A clone stays out of the list, so taking a copy cannot add a second entry to the effect it
    // came from.
    auto copy = a.clone();
    EXPECT_EQ(items.size(), 2u);
    EXPECT_EQ(copy->kind, 2);
    EXPECT_EQ(copy->name, L"a");
    EXPECT_TRUE(copy->notifyChange);
    EXPECT_TRUE(copy->isEqual(a));
}

TEST(EffectItemBase, ToThrowsForAnotherClassAndSetFilePathIsNotImplemented)
{
    Items items;
    Effect::EffectItemCheck check(items, L"c", false);
    // Seen through the base class, so the conversion has to go by the object's real class.
    Effect::EffectItem& item = check;
    EXPECT_EQ(&item.to<Effect::EffectItemCheck>(), &check);
    EXPECT_EQ(TestSupport::thrownText([&] { item.to<Effect::EffectItemText>(); }).rfind("invalid effect item type.", 0),
              0u);
    const std::string notImplemented = TestSupport::thrownText([&] { item.setFilePath(L"x"); });
    EXPECT_EQ(notImplemented.rfind("not implement.", 0), 0u);
    // The message names the base class method, which tells a maintainer which override is absent.
    EXPECT_NE(notImplemented.find("Effect::EffectItem::setFilePath()"), std::string::npos);
    // Asking for a path is harmless on an item without one and gives null; only setting it throws.
    EXPECT_EQ(item.getFilePath(), nullptr);
}

TEST(EffectItemCheck, ReadsIntegerTextsAndWritesOneOrZero)
{
    struct Case {
        const char* text;
        bool value;
    };
    // Reads as stoi does: leading blanks are skipped and reading stops at the first other
    // character, so " 3x" is 3. Whatever is not 0 counts as true, and the number itself is lost on
    // writing.
    for (const Case& c : {Case{"1", true}, Case{"2", true}, Case{"-1", true}, Case{"0", false}, Case{" 3x", true}}) {
        SCOPED_TRACE(c.text);
        Items items;
        // Starts at the opposite value, so a reader that did nothing would fail.
        Effect::EffectItemCheck check(items, L"c", !c.value);
        check.fromString(c.text);
        EXPECT_EQ(check.value, c.value);
        EXPECT_EQ(check.toString(), c.value ? "1" : "0");
    }
}

TEST(EffectItemCheck, TextWithoutDigitsOrOutOfRangeThrowsAndKeepsTheValue)
{
    Items items;
    Effect::EffectItemCheck check(items, L"c", true);
    EXPECT_EQ(TestSupport::thrownText([&] { check.fromString("abc"); }), "invalid stoi argument");
    EXPECT_EQ(TestSupport::thrownText([&] { check.fromString(""); }), "invalid stoi argument");
    // This number does not fit an int and gives another message than text without digits. All
    // three failures happen before the value is stored.
    EXPECT_EQ(TestSupport::thrownText([&] { check.fromString("99999999999"); }), "stoi argument out of range");
    EXPECT_TRUE(check.value);
}

TEST(EffectItemCheck, CheckButtonClonesAsACheck)
{
    Items items;
    Effect::EffectItemCheckButton button(items, L"B", true, 0.8f, 0.9f);
    EXPECT_EQ(button.kind, 3);
    // The clone keeps kind 3 but is a plain EffectItemCheck. Code that sees kind 3 must therefore
    // not assume the button class.
    auto copy = button.clone();
    EXPECT_EQ(copy->kind, 3);
    EXPECT_NE(dynamic_cast<Effect::EffectItemCheck*>(copy.get()), nullptr);
    EXPECT_EQ(dynamic_cast<Effect::EffectItemCheckButton*>(copy.get()), nullptr);
    EXPECT_EQ(copy->toString(), "1");
}

TEST(EffectItemInteger, ReadsWithoutClampingAndCopiesTheRange)
{
    Items items;
    Effect::EffectItemLayerRange range(items);
    EXPECT_EQ(range.kind, 12);
    EXPECT_EQ(range.name, L"対象レイヤー数");
    EXPECT_EQ(range.maxValue, 1000);
    // 1500 is over the maximum of 1000 and is kept: reading text does not apply the limits here,
    // unlike in the numeric item with a step.
    range.fromString("1500");
    EXPECT_EQ(range.value, 1500);
    EXPECT_EQ(range.toString(), "1500");
    Effect::EffectItemInteger other(items, L"o", -4, 2, -10, 10);
    // Copying takes the default and both limits along with the value, even from an item of the
    // base class, so the range of 1000 is gone afterwards.
    range.copyFrom(other);
    EXPECT_EQ(range.value, -4);
    EXPECT_EQ(range.defaultValue, 2);
    EXPECT_EQ(range.minValue, -10);
    EXPECT_EQ(range.maxValue, 10);
    EXPECT_THROW(range.fromString("x"), std::invalid_argument);
    EXPECT_EQ(range.value, -4);
}

TEST(EffectItemColor, ReadsSixHexDigitsWithBlanksAroundAndWritesLowerCase)
{
    for (const char* text : {"ff8000", " ff8000 ", "FF8000"}) {
        SCOPED_TRACE(text);
        Items items;
        // Starts with other channels and then as unset, so the text has to replace all three
        // channels and clear the flag as well.
        Effect::EffectItemColor color(items, L"色", 1, 2, 3, Effect::ItemKind::ColorUnset);
        color.unset = true;
        color.fromString(text);
        EXPECT_EQ(color.red, 255);
        EXPECT_EQ(color.green, 128);
        EXPECT_EQ(color.blue, 0);
        EXPECT_FALSE(color.unset);
        EXPECT_EQ(color.toString(), "ff8000");
    }
}

TEST(EffectItemColor, UnsetColourWritesEmptyAndReadsBackUnset)
{
    Items items;
    Effect::EffectItemColor color(items, L"色", 10, 20, 30, Effect::ItemKind::ColorUnset);
    color.fromString("");
    EXPECT_TRUE(color.unset);
    // The earlier 10, 20 and 30 do not linger behind the flag.
    EXPECT_EQ(color.red + color.green + color.blue, 0);
    EXPECT_EQ(color.toString(), "");
}

TEST(EffectItemColor, RefusedTextsThrowAndKeepThePreviousColour)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Blanks alone are refused and do not count as unset. Five and seven digits fail on length,
    // while ffzz00 has the right length and fails only at its second pair.
    for (const Case& c : {Case{"   ", "RGB argument is invalid."}, Case{"ff800", "RGB argument is invalid."},
                          Case{"ff80001", "RGB argument is invalid."}, Case{"ffzz00", "invalid stoi argument"}}) {
        SCOPED_TRACE(c.text);
        Items items;
        Effect::EffectItemColor color(items, L"色", 1, 2, 3);
        EXPECT_EQ(TestSupport::thrownText([&] { color.fromString(c.text); }), c.error);
        // In ffzz00 the first pair is a good 255, yet red stays 1: the channels are stored only
        // after all three have been read.
        EXPECT_EQ(color.red, 1);
        EXPECT_EQ(color.green, 2);
        EXPECT_EQ(color.blue, 3);
        EXPECT_FALSE(color.unset);
    }
}

TEST(EffectItemColor, ScriptNumbersAndLegacyKeys)
{
    Items items;
    Effect::EffectItemColor color(items, L"色", 0, 0, 0);
    // Script values are decimal: 255 * 65536 + 128 * 256 = 16744448.
    color.fromSkoValue("16744448"); // 0xff8000
    EXPECT_EQ(color.toString(), "ff8000");
    color.fromSkoValue("00ff00"); // digits up to the first other character: 0
    EXPECT_EQ(color.toString(), "000000");
    // No decimal digit leads this text, so it is read as six hex digits. The one before began with
    // 00 and was therefore taken as the number 0.
    color.fromSkoValue("abcdef");
    EXPECT_EQ(color.toString(), "abcdef");

    // A 0 under this key leaves the item as it is; only the 1 below marks it unset.
    color.fromSkoKeyValue("0", L"no_color", L"e", false);
    EXPECT_FALSE(color.unset);
    color.fromSkoKeyValue("1", L"no_color", L"e", false);
    EXPECT_TRUE(color.unset);

    // Y = 4096, Cb = Cr = 0: white; a value of eleven characters is ignored.
    color.fromSkoKeyValue("001000000000", L"color_yc", L"e", false);
    // Each component is four hex digits, low byte first, so 0010 is 0x1000 = 4096, and 4096 * 255
    // / 4096 gives 255 in every channel.
    EXPECT_EQ(color.toString(), "ffffff");
    color.fromSkoKeyValue("00000000000", L"color_yc", L"e", false);
    EXPECT_EQ(color.toString(), "ffffff");

    // The last argument decides how the digits are read: true takes 255 as a decimal number, which
    // is blue, and false takes 102030 as hex pairs.
    color.fromSkoKeyValue("255", L"color", L"e", true);
    EXPECT_EQ(color.toString(), "0000ff");
    color.fromSkoKeyValue("102030", L"color", L"e", false);
    EXPECT_EQ(color.toString(), "102030");
}

TEST(EffectItemColor, LegacyYCbCrMatchesAnIndependentTranscription)
{
    // Y = 0x0800, Cb = -0x0100 (0xff00), Cr = 0x0200, low byte first:
    //   red   = round((2048 + 1.402 * 512) * 255 / 4096)            = 172
    //   green = round((2048 + 0.344 * 256 - 0.714 * 512) * 255/4096) = 110
    //   blue  = round((2048 - 1.772 * 256) * 255 / 4096)             = 99
    Items items;
    Effect::EffectItemColor color(items, L"色", 0, 0, 0);
    // The key with a suffix is read like color_yc itself. Cb has to be taken as a signed 16-bit
    // number: 0xff00 is -256 here and not 65280, which would push blue far past its range.
    color.fromSkoKeyValue("000800ff0002", L"color_yc_1", L"e", false);
    EXPECT_EQ(color.red, 172);
    EXPECT_EQ(color.green, 110);
    EXPECT_EQ(color.blue, 99);
}

TEST(EffectItemText, EscapesBackslashesAndLineBreaksAndReadsThemBack)
{
    Items items;
    Effect::EffectItemText text(items, L"テキスト", L"a\r\nb\\");
    // A CR LF pair is one line break and becomes one escape, and a backslash is doubled so that it
    // cannot be mistaken for the start of one.
    EXPECT_EQ(text.toString(), "a\\nb\\\\");
    text.text.clear();
    text.fromString("a\\nb\\\\");
    // The CR does not come back, so a text with CR LF is changed by its first save and load, and
    // stays the same after that.
    EXPECT_EQ(text.text, L"a\nb\\");
    // Every kind of line break comes back as one LF.
    text.text = L"x\ry\nz\r\n";
    Effect::EffectItemText back(items, L"t", L"");
    back.fromString(text.toString());
    EXPECT_EQ(back.text, L"x\ny\nz\n");
}

TEST(EffectItemText, ReaderKeepsUnknownEscapesAndATrailingBackslash)
{
    struct Case {
        const char* text;
        const wchar_t* expected;
    };
    // The third text is two backslashes and an n. Read from left to right the pair gives one
    // backslash and the n stays a letter; replacing line break escapes first would wrongly find
    // one there.
    for (const Case& c :
         {Case{"end\\", L"end\\"}, Case{"\\t", L"\\t"}, Case{"\\\\n", L"\\n"}, Case{"日本\\n語", L"日本\n語"}}) {
        SCOPED_TRACE(c.text);
        Items items;
        Effect::EffectItemText text(items, L"t", L"");
        text.fromString(c.text);
        EXPECT_EQ(text.text, c.expected);
    }
}

TEST(EffectItemText, LegacyHexTextStopsAtTheFirstZeroUnit)
{
    Items items;
    Effect::EffectItemText text(items, L"テキスト", L"old");
    // Each character is a 16-bit unit of four hex digits, low byte first: 4100 is 0x0041, the
    // letter A.
    text.fromSkoKeyValue("41004200", L"text", L"e", false);
    EXPECT_EQ(text.text, L"AB");
    // The third unit is zero and ends the text, so the 4300 behind it, a C, is not taken.
    text.fromSkoKeyValue("4100420000004300", L"text", L"e", false);
    EXPECT_EQ(text.text, L"AB");
    // A leftover of fewer than four digits is ignored; a surrogate pair
    // becomes one character.
    text.fromSkoKeyValue("3dd800de410", L"text", L"e", false);
    // 3dd8 and 00de are the units 0xD83D and 0xDE00. Joined they give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, and the 410 left over is dropped.
    EXPECT_EQ(text.text, L"\U0001F600");
    // Another key is the current form.
    text.fromSkoKeyValue("a\\nb", L"other", L"e", false);
    EXPECT_EQ(text.text, L"a\nb");
}

TEST(EffectItemText, LegacyHexTextWithABadPairThrowsAndKeepsTheText)
{
    Items items;
    Effect::EffectItemText text(items, L"テキスト", L"old");
    // The first unit is a good A, but it must not replace the old text once the second one fails.
    EXPECT_EQ(TestSupport::thrownText([&] { text.fromSkoKeyValue("4100zz00", L"text", L"e", false); }),
              "invalid stoi argument");
    EXPECT_EQ(text.text, L"old");
}

TEST(EffectItemText, EditRangeKeepsTheChangedMiddleAndCopyPutsItBack)
{
    Items items;
    Effect::EffectItemText live(items, L"t", L"abXYef");
    Effect::EffectItemText before(items, L"t", L"abcdef");
    Effect::EffectItemText after(items, L"t", L"abXYef");
    // Cuts both texts down to what differs and notes how much they share: ab in front and ef
    // behind, 2 each. A pair of undo states thus holds cd and XY, not two whole texts.
    Effect::EffectItemText::setEditRange(before, after);
    EXPECT_EQ(before.text, L"cd");
    EXPECT_EQ(after.text, L"XY");
    EXPECT_EQ(before.editPrefix, 2);
    EXPECT_EQ(before.editSuffix, 2);
    EXPECT_EQ(after.editPrefix, 2);
    EXPECT_EQ(after.editSuffix, 2);
    // Copying from a cut item replaces only the middle of the target: live keeps its first 2 and
    // last 2 characters and gets cd between them. This works only while live still holds the text
    // from the other side of the edit.
    live.copyFrom(before);
    EXPECT_EQ(live.text, L"abcdef");
    live.copyFrom(after);
    EXPECT_EQ(live.text, L"abXYef");
}

TEST(EffectItemText, EditRangeCases)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* middleA;
        const wchar_t* middleB;
        int prefix;
        int suffix;
    };
    for (const Case& c : {
             // For aaa and aa the shared prefix is 2, which uses up the shorter text, so the
             // suffix must be 0. Counted by itself it would be 2 as well, and the two would
             // overlap.
             Case{L"", L"abc", L"", L"abc", 0, 0},           // an empty side: nothing
             Case{L"same", L"same", L"same", L"same", 0, 0}, // equal: nothing
             Case{L"abc", L"abcd", L"", L"d", 3, 0},         // appended
             Case{L"aaa", L"aa", L"a", L"", 2, 0},           // the end never reaches into the prefix
             Case{L"xbc", L"ybc", L"x", L"y", 0, 2},
         }) {
        // A narrow stream cannot print wide strings as text, so they go through PrintToString.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.a)) + " " + testing::PrintToString(std::wstring(c.b)));
        Items items;
        Effect::EffectItemText a(items, L"t", c.a);
        Effect::EffectItemText b(items, L"t", c.b);
        Effect::EffectItemText::setEditRange(a, b);
        EXPECT_EQ(a.text, c.middleA);
        EXPECT_EQ(b.text, c.middleB);
        // Only the first item's counts are checked here; the test above shows that both sides get
        // the same pair.
        EXPECT_EQ(a.editPrefix, c.prefix);
        EXPECT_EQ(a.editSuffix, c.suffix);
    }
}

TEST(EffectItemString, KeepsTextAsWrittenButReplacesLineBreaksWithAWarning)
{
    Items items;
    Effect::EffectItemString string(items, L"s", L"", Effect::ItemKind::ScriptTable);
    // The backslash and the n stay two characters: this item has no escapes, unlike the text item.
    // It therefore has no way to store a real line break.
    string.fromString("{1,2,\\n}");
    EXPECT_EQ(string.text, L"{1,2,\\n}");
    EXPECT_EQ(string.toString(), "{1,2,\\n}");
    // Capturing begins after the first read, so the single line counted below belongs to the text
    // with breaks.
    TestSupport::LogCapture log;
    string.fromString("a\r\nb\nc\rd");
    // CR LF turns into one blank, not two, and three breaks in one text give one warning.
    EXPECT_EQ(string.text, L"a b c d");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, &System::Log::Type::warning);
}

TEST(EffectItemFile, PathWithLineBreaksCannotAddKeysToASection)
{
    EffectTest::TestFilter effect;
    // The item is registered with the effect, so that the effect writes it into its section text
    // below.
    Effect::EffectItemFile file(effect.items, L"ファイル", Effect::EffectItemFile::kAllFileFilter, L"");
    TestSupport::LogCapture log;
    // Written as it is, the part after the line break would stand on a line of its own in the
    // section and be read as the key effect.disable.
    file.setFilePath(L"/tmp/a\neffect.disable=1.png");
    EXPECT_EQ(*file.getFilePath(), L"/tmp/a effect.disable=1.png");
    EXPECT_EQ(effect.makeIniSectionText(), "effect.name=テストフィルタ\r\nファイル=/tmp/a effect.disable=1.png\r\n");
    file.fromString("/x/y.avi");
    EXPECT_EQ(file.toString(), "/x/y.avi");
}

TEST(EffectItemButton, WritesAnEmptyValueAndReadsNothing)
{
    Items items;
    Effect::EffectItemButton button(items, L"ボタン", 0.0f, 0.5f);
    EXPECT_EQ(button.toString(), "");
    button.fromString("anything");
    Effect::EffectItemButton other(items, L"ボタン2", 0.5f, 1.0f);
    // The two differ in name and numbers, but a button holds no value, so there is nothing to tell
    // them apart.
    EXPECT_TRUE(button.isEqual(other));
    auto copy = button.clone();
    EXPECT_EQ(copy->toString(), "");
}

class EffectItemYUVTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // config ends with SetUp while the colour table is used by the tests afterwards, so the
        // table must not point into it.
        System::IniFile config;
        // The order of the rows sets the numbers used below: BT.601 becomes colour space 1 and
        // BT.709 becomes 2, with 0 left for no choice.
        config.getValueRef("YUV2RGB", "0") =
            System::IniFile::VALUE("BT.601,0,1,0,1.402,1,-0.344,-0.714,1,1.772,0", nullptr, nullptr, 0);
        config.getValueRef("YUV2RGB", "1") =
            System::IniFile::VALUE("BT.709,720,1,0,1.5748,1,-0.1873,-0.4681,1,1.8556,0", nullptr, nullptr, 0);
        config.getValueRef("RGB2YUV", "0") = System::IniFile::VALUE(
            "BT.601,0,0.299,0.587,0.114,-0.169,-0.331,0.5,0.5,-0.419,-0.081", nullptr, nullptr, 0);
        Media::YUVformat::InitializeColorTable(config);
    }
};

TEST_F(EffectItemYUVTest, TextFormsRoundTrip)
{
    struct Case {
        std::int32_t colorSpace;
        std::uint32_t range;
        const char* text;
    };
    // A range of 0 is left out of the text. A range without a colour space keeps the comma, so
    // that the 1 is not read as a name.
    for (const Case& c : {Case{0, 0, ""}, Case{0, 1, ",1"}, Case{2, 0, "BT.709"}, Case{1, 1, "BT.601,1"}}) {
        SCOPED_TRACE(c.text);
        Items items;
        Effect::EffectItemYUV yuv(items);
        yuv.colorSpace = c.colorSpace;
        yuv.range = c.range;
        EXPECT_EQ(yuv.toString(), c.text);
        Effect::EffectItemYUV back(items);
        // 9 is wrong for both fields in every case, so the reader has to set even those the text
        // leaves out.
        back.colorSpace = 9;
        back.range = 9;
        back.fromString(c.text);
        EXPECT_EQ(back.colorSpace, c.colorSpace);
        EXPECT_EQ(back.range, c.range);
    }
}

TEST_F(EffectItemYUVTest, UnknownNamesAndBadRangesNeverThrow)
{
    Items items;
    Effect::EffectItemYUV yuv(items);
    yuv.fromString("NoSuch,1");
    // An unknown name falls back to 0 without spoiling the range behind it; a bad range below
    // likewise gives 0 and keeps the name.
    EXPECT_EQ(yuv.colorSpace, 0);
    EXPECT_EQ(yuv.range, 1u);
    EXPECT_NO_THROW(yuv.fromString("BT.709,x"));
    EXPECT_EQ(yuv.colorSpace, 2);
    EXPECT_EQ(yuv.range, 0u);
    // The table has no entry for 7, so the writer falls back to a fixed word instead of looking up
    // a name.
    yuv.colorSpace = 7;
    yuv.range = 0;
    EXPECT_EQ(yuv.toString(), "自動");
}

} // namespace
