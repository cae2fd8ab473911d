// Reading, converting and writing sectioned key=value files.
#include "system/IniFile.h"

#include "system/FileName.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using System::IniFile;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using TestSupport::LogCapture;
using TestSupport::TempFolder;

// Reads in binary mode, so CR and LF arrive as they are stored and the save tests can compare
// exact bytes. A file that cannot be opened also gives an empty string, so a test about an empty
// file has to check separately that the file exists.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs a test body with the C library's numbers in German (decimal comma).
class GermanNumbers {
public:
    // With a null name setlocale only asks for the current locale. The text it returns may be
    // overwritten by the next setlocale call, so it is copied into saved_ before the body changes
    // the locale.
    GermanNumbers() : saved_(std::setlocale(LC_ALL, nullptr))
    {
        // setlocale gives null and leaves the locale as it was when the system does not have the
        // asked one. A test has to look at available() before it relies on the decimal comma.
        available_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // The C locale belongs to the whole process, so without this step the tests that run later
    // would go on with German numbers.
    ~GermanNumbers() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool available() const { return available_; }

private:
    std::string saved_;
    bool available_ = false;
};

// What an exception said, for comparing with the system's texts.
template <typename F>
std::string thrownText(F&& call)
{
    // Runs the call and hands back what() of a runtime_error. An exception of another type is not
    // caught here and fails the test. A call that returns normally gives the marker text, so a
    // missing failure shows up as a plain text difference.
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// Fixture that gives each test a new temporary folder and a new log capture. Tests feed bytes
// through file() or load(), then look at the parsed content through text() and at the log through
// warnings(). Both members outlive the locals of a test body, so an IniFile or a writer destroyed
// at the end of the body can still write into the folder and log.
class IniFileTest : public ::testing::Test {
protected:
    // Writes bytes to name in the temporary folder and returns its wide path.
    std::wstring file(const std::string& name, const std::string& bytes) { return folder.write(name, bytes).wstring(); }
    // Each call writes the same test.ini, so a second load in one test replaces the bytes of the
    // first. A test that needs two files side by side calls file() with names of its own. The path
    // is returned even when the load fails, because the check does not stop the test.
    std::wstring load(IniFile& ini, const std::string& bytes, bool merge = false, bool ansi = false)
    {
        std::wstring path = file("test.ini", bytes);
        EXPECT_TRUE(ini.loadFile(path, merge, ansi));
        return path;
    }
    // Searches the key map itself rather than calling findValue(), which gives an empty text for a
    // missing key. That way "k=" reads as "" and an absent key as "(missing)". A missing section
    // also ends in "(missing)", since its key map is empty.
    static std::string text(const IniFile& ini, const std::string& section, const std::string& key)
    {
        auto ref = ini.getSection(section);
        // The iterator is compared with the end of a second getKeys() call, which is valid only as
        // long as both calls return the same map and not copies.
        auto found = ref.getKeys().find(key);
        return found == ref.getKeys().end() ? "(missing)" : found->second.text;
    }
    // Picks out the captured lines whose type is the warning object itself, compared by address,
    // and keeps their order.
    std::vector<LogCapture::Line> warnings() const
    {
        std::vector<LogCapture::Line> result;
        for (auto& line : log.lines()) {
            if (line.type == &System::Log::Type::warning)
                result.push_back(line);
        }
        return result;
    }

    TempFolder folder;
    LogCapture log;
};

// ---- reading -------------------------------------------------------------------------

TEST_F(IniFileTest, RepeatedHeaderContinuesItsSection)
{
    IniFile ini;
    // Key x stands in both sections and is no duplicate, because keys are compared within their
    // section. The second [a] adds y to the first one, so two sections remain and not three.
    load(ini, "[a]\nx=1\n[b]\nx=2\n[a]\ny=3\n");
    ASSERT_EQ(ini.getSections().size(), 2u);
    EXPECT_EQ(ini.getSection("a").getKeys().size(), 2u);
    EXPECT_EQ(text(ini, "a", "x"), "1");
    EXPECT_EQ(text(ini, "a", "y"), "3");
    EXPECT_EQ(ini.getSection("b").getKeys().size(), 1u);
    EXPECT_EQ(text(ini, "b", "x"), "2");
    EXPECT_TRUE(warnings().empty());
}

// A line is cut at its first "=" and neither side is trimmed, so spaces become part of the key or
// value. "a=b=c" gives key "a" with value "b=c", and "=empty key" gives a key with an empty name.
// A semicolon starts a comment only as the very first character of the line.
TEST_F(IniFileTest, KeyLinesKeepEverythingAroundTheFirstEquals)
{
    IniFile ini;
    load(ini, "[s]\nkey = 1\na=b=c\n=empty key\nv=\n;comment=x\n  ;not a comment=y\nsemi=a;b\n[ spaced ]\nk=v\n");
    const auto& keys = ini.getSection("s").getKeys();
    EXPECT_EQ(text(ini, "s", "key "), " 1");
    EXPECT_EQ(text(ini, "s", "a"), "b=c");
    EXPECT_EQ(text(ini, "s", ""), "empty key");
    EXPECT_EQ(text(ini, "s", "v"), "");
    EXPECT_EQ(keys.count(";comment"), 0u);
    EXPECT_EQ(text(ini, "s", "  ;not a comment"), "y");
    EXPECT_EQ(text(ini, "s", "semi"), "a;b");
    EXPECT_EQ(text(ini, " spaced ", "k"), "v");
    // The six are "key ", "a", the empty name, "v", "  ;not a comment" and "semi". The comment
    // line adds none, and k belongs to the section named " spaced ".
    EXPECT_EQ(keys.size(), 6u);
}

TEST_F(IniFileTest, LineEndingsOfAnyMixReadTheSame)
{
    IniFile crlf, crcrlf, lf, mixed;
    load(crlf, "[s]\r\nk=v\r\nn=2\r\n");
    load(crcrlf, "[s]\r\r\nk=v\r\r\nn=2\r\r\n");
    // The last line has no line feed here and is still read in full.
    load(lf, "[s]\nk=v\nn=2");
    load(mixed, "[s]\r\n\r\nk=v\n\r\nn=2\r\r\r\n");
    for (IniFile* ini : {&crlf, &crcrlf, &lf, &mixed}) {
        EXPECT_EQ(text(*ini, "s", "k"), "v");
        EXPECT_EQ(text(*ini, "s", "n"), "2");
    }
    // A carriage return inside a line stays.
    IniFile inner;
    // Carriage returns are dropped only where they end a line, in any number. This one has a "b"
    // after it, so it belongs to the value.
    load(inner, "[s]\nk=a\rb\n");
    EXPECT_EQ(text(inner, "s", "k"), "a\rb");
}

TEST_F(IniFileTest, IllegalLinesAreReportedWithTheirLineNumberAndSkipped)
{
    IniFile ini;
    const std::wstring path = load(ini, "before=1\n[s]\nno equals here\n\n[]\nk=v\n[t]\nok=1\n");
    const std::string narrowPath = std::filesystem::path(path).string();
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "ini file line illegal format. file=" + narrowPath + "(line 1)");
    EXPECT_EQ(lines[1].message, "ini file line illegal format. file=" + narrowPath + "(line 3)");
    EXPECT_EQ(lines[2].message, "ini file line illegal format. file=" + narrowPath + "(line 6)");
    EXPECT_EQ(lines[0].function, "System::IniFile::loadFile");
    EXPECT_EQ(text(ini, "t", "ok"), "1");
    // The empty-named section exists but holds nothing.
    EXPECT_TRUE(ini.getSection("").exists());
    EXPECT_TRUE(ini.getSection("").getKeys().empty());
}

TEST_F(IniFileTest, IllegalLineNamesThePathAsPassed)
{
    // A "data" folder beside the install folder keeps every path variable
    // inside the temporary folder.
    folder.makeFolder("data");
    folder.write("x.ini", "junk\n");
    // The variable list is shared by the whole process and not held by the IniFile, so it must be
    // set before the load that uses %AppInstall%.
    System::FileName::initializeVariableList(folder.wstr());
    IniFile ini;
    EXPECT_TRUE(ini.loadFile(L"%AppInstall%/x.ini"));
    // Cleared before the first check that can leave the test early, so a failure here does not
    // leave the variables set for later tests.
    System::FileName::clearVariableList();
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "ini file line illegal format. file=%AppInstall%/x.ini(line 1)");
    // The warning shows the path as the caller wrote it, while getPath() holds the expanded one.
    EXPECT_EQ(ini.getPath(), (folder.path() / "x.ini").wstring());
}

TEST_F(IniFileTest, DuplicateKeyKeepsTheFirstValueAndWarnsOnceWithTheSecondLine)
{
    IniFile ini;
    const std::wstring path = load(ini, "[a]\nx=1\ny=0\nx=2\n");
    EXPECT_EQ(text(ini, "a", "x"), "1");
    const auto lines = warnings();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "ini file parameter duplicate key? file=" + std::filesystem::path(path).string() +
                                    "(line 4) section=a key=x");
}

TEST_F(IniFileTest, ByteOrderMarkIsSkipped)
{
    IniFile ini;
    // The mark stands directly before "[first]". If it were taken as text, the line would not
    // begin with a bracket and k would have no section.
    load(ini, "\xEF\xBB\xBF[first]\nk=v\n[second]\nn=1\n");
    EXPECT_EQ(text(ini, "first", "k"), "v");
    EXPECT_EQ(text(ini, "second", "n"), "1");
    EXPECT_TRUE(warnings().empty());
    // Only at the very start: elsewhere the bytes belong to the text.
    IniFile inner;
    load(inner, "[s]\nk=\xEF\xBB\xBFv\n");
    EXPECT_EQ(text(inner, "s", "k"), "\xEF\xBB\xBFv");
}

TEST_F(IniFileTest, AnsiFilesAreReadAsCodePage932)
{
    // Legacy text can hold the backslash byte 5C as the second half of a character, so it has to
    // be converted in pairs. The value of "bad" is a lone lead byte right before the line end. One
    // replacement character is expected for it, so the CR is not taken as its second byte.
    IniFile ini;
    // テスト = ソ表 (the second bytes of ソ and 表 are 0x5C) and ① (NEC row 13).
    load(ini, "[\x83\x65\x83\x58\x83\x67]\r\nk=\x83\x5c\x95\x5c\r\nc=\x87\x40\r\nbad=\x82\r\n", false, true);
    EXPECT_EQ(text(ini, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "k"), "\xE3\x82\xBD\xE8\xA1\xA8");
    EXPECT_EQ(text(ini, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "c"), "\xE2\x91\xA0");
    // A truncated double-byte character becomes U+FFFD, never a failure.
    EXPECT_EQ(text(ini, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "bad"), "\xEF\xBF\xBD");
}

TEST_F(IniFileTest, AnsiFlagIgnoredForAFileMarkedAsUtf8)
{
    IniFile ini;
    // The flag asks for code page 932, but the byte-order mark wins: E3 81 82 is kept as the UTF-8
    // character it is and is not converted a second time.
    load(ini, "\xEF\xBB\xBF[s]\nk=\xE3\x81\x82\n", false, true);
    EXPECT_EQ(text(ini, "s", "k"), "\xE3\x81\x82");
}

// A file cut short ends inside its last line; bytes that are no UTF-8 were
// never written by the writer. Both are told to the owner, and what could
// be read is kept; whole files in any form the reader takes tell nothing.
TEST_F(IniFileTest, TextCutInsideALineOrNotUtf8IsReportedWithItsLine)
{
    using Damage = IniFile::TextDamage;
    // When text is both cut short and broken, NotUtf8 is reported rather than UnendedLine, as "cut
    // inside a character" shows. With the ansi flag the UTF-8 check does not apply, so a file
    // ending in the lone byte 83 is just an unended line. A CR without its LF does not end the
    // last line, although the value before it is still read cleanly as "v".
    const struct {
        const char* what;
        std::string bytes;
        bool ansi;
        Damage damage;
        // Counted from 1 and pointing at the damaged line; 0 goes together with Damage::None.
        int32_t line;
        const char* kept; // the text of [s] k, or "(missing)"
    } cases[] = {
        {"writer's form", "[s]\r\nk=\xE3\x81\x82\r\n", false, Damage::None, 0, "\xE3\x81\x82"},
        {"bare line feeds", "[s]\nk=v\n", false, Damage::None, 0, "v"},
        {"byte-order mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", false, Damage::None, 0, "v"},
        {"empty file", "", false, Damage::None, 0, "(missing)"},
        {"only a byte-order mark", "\xEF\xBB\xBF", false, Damage::None, 0, "(missing)"},
        {"empty lines at the end", "[s]\r\nk=v\r\n\r\n", false, Damage::None, 0, "v"},
        {"legacy text with the ansi flag", "[s]\r\nk=\x83\x65\r\n", true, Damage::None, 0, "\xE3\x83\x86"},
        {"cut inside a value", "[s]\r\nk=v\r\n[t]\r\nx=12", false, Damage::UnendedLine, 4, "v"},
        {"cut between CR and LF", "[s]\r\nk=v\r", false, Damage::UnendedLine, 2, "v"},
        {"cut inside a header", "[s]\r\nk=v\r\n[t", false, Damage::UnendedLine, 3, "v"},
        {"cut inside a character", "[s]\r\nk=\xE3\x81", false, Damage::NotUtf8, 2, "\xE3\x81"},
        {"a stray byte", "[s]\r\nk=v\r\n[t]\r\nx=\xFF\r\n", false, Damage::NotUtf8, 4, "v"},
        {"a stray byte in a comment", ";\xC0\xAF\r\n[s]\r\nk=v\r\n", false, Damage::NotUtf8, 1, "v"},
        {"a cut legacy file", "[s]\r\nk=v\r\nx=\x83", true, Damage::UnendedLine, 3, "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        load(ini, c.bytes, false, c.ansi);
        EXPECT_EQ(ini.getTextDamage(), c.damage);
        EXPECT_EQ(ini.getTextDamageLine(), c.line);
        EXPECT_EQ(text(ini, "s", "k"), c.kept);
        // Each load tells of its own file.
        ASSERT_TRUE(ini.loadFile(file("whole.ini", "[s]\r\nk=v\r\n"), true));
        // The second load is a merge that leaves the earlier content in place, yet the damage and
        // its line start afresh. A caller that loads several files has to ask after each load.
        EXPECT_EQ(ini.getTextDamage(), Damage::None);
        EXPECT_EQ(ini.getTextDamageLine(), 0);
    }
}

// A file that does not exist counts as a successful load of nothing: the result is true and the
// old sections are dropped. The path is still taken over, so a later save can create the file
// there.
TEST_F(IniFileTest, MissingFileEmptiesTheContentAndKeepsThePath)
{
    IniFile ini;
    load(ini, "[s]\nk=v\n");
    const std::wstring missing = (folder.path() / "missing.ini").wstring();
    EXPECT_TRUE(ini.loadFile(missing));
    EXPECT_TRUE(ini.getSections().empty());
    EXPECT_EQ(ini.getPath(), missing);
    EXPECT_TRUE(log.lines().empty() || warnings().empty());
}

TEST_F(IniFileTest, UnreadableFileReportsFailureAndLoadsNothing)
{
    // A folder exists but cannot be read as a file, so the result is false, unlike for a missing
    // file.
    folder.makeFolder("folder.ini");
    IniFile ini;
    EXPECT_FALSE(ini.loadFile((folder.path() / "folder.ini").wstring()));
    EXPECT_TRUE(ini.getSections().empty());

    // A link that points to itself fails to open with "too many levels of symbolic links" and not
    // with "no such file". It therefore counts as a failure and not as a missing file.
    std::filesystem::create_symlink("loop.ini", folder.path() / "loop.ini");
    EXPECT_FALSE(ini.loadFile((folder.path() / "loop.ini").wstring()));
}

// The first load owns the content and the path, and the merged one adds just the keys that are not
// there yet. The order of the two loads decides who wins: x stays "user", while y and section b
// come from the shipped copy. The path stays that of the user's file.
TEST_F(IniFileTest, MergeFillsOnlyWhatIsMissing)
{
    IniFile ini;
    const std::wstring user = file("user.ini", "[a]\nx=user\nonlyUser=1\n");
    const std::wstring shipped = file("shipped.ini", "[a]\nx=shipped\ny=shipped\n[b]\nz=1\nz=2\n");
    ASSERT_TRUE(ini.loadFile(user));
    ASSERT_TRUE(ini.loadFile(shipped, true));
    EXPECT_EQ(text(ini, "a", "x"), "user");
    EXPECT_EQ(text(ini, "a", "onlyUser"), "1");
    EXPECT_EQ(text(ini, "a", "y"), "shipped");
    EXPECT_EQ(text(ini, "b", "z"), "1");
    EXPECT_EQ(ini.getPath(), user);
    // Duplicates of a merged copy are dropped in silence.
    EXPECT_TRUE(warnings().empty());
    // A key from the merged copy names that copy and its line in notes.
    const auto& y = ini.getSection("a").findValue("y");
    EXPECT_EQ(y.getErrorNote(0), L"file=" + shipped + L"(line 3) section=a key=y");
    const auto& x = ini.getSection("a").findValue("x");
    EXPECT_EQ(x.getErrorNote(0), L"file=" + user + L"(line 2) section=a key=x");
}

TEST_F(IniFileTest, MergedValueKeepsItsSourceAfterTheOwnerIsLoadedAnew)
{
    IniFile ini;
    const std::wstring user = file("user.ini", "[a]\nx=1\n");
    const std::wstring shipped = file("shipped.ini", "[a]\nx=2\ny=shipped\n");
    const std::wstring other = file("other.ini", "[b]\nz=3\n");
    ASSERT_TRUE(ini.loadFile(user));
    ASSERT_TRUE(ini.loadFile(shipped, true));
    // This is a copy taken out of the file, so it lives on when the next load drops the entry it
    // was made from.
    const IniFile::VALUE kept = ini.getSection("a").findValue("y");
    // The pieces point back to kept as their parent, so kept has to stay alive as long as their
    // notes are asked for.
    const std::vector<IniFile::VALUE> pieces = kept.split(",");
    // Loading anew and merging another copy must not change what the kept
    // value and its pieces name.
    ASSERT_TRUE(ini.loadFile(user));
    ASSERT_TRUE(ini.loadFile(other, true));
    // The copy still knows its file and line, but its note has no section and key. The note of z
    // below has them, since z is an entry of the loaded content.
    EXPECT_EQ(kept.getErrorNote(0), L"file=" + shipped + L"(line 3)");
    EXPECT_EQ(pieces.at(0).getErrorNote(0), L"file=" + shipped + L"(line 3)");
    EXPECT_EQ(ini.getSection("b").findValue("z").getErrorNote(0), L"file=" + other + L"(line 2) section=b key=z");
}

TEST_F(IniFileTest, LoadLogsAVerboseSummary)
{
    IniFile ini;
    const std::wstring path = load(ini, "[a]\n[b]\n");
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The summary is the last line of a load, after any warnings. It counts sections, so the two
    // headers without keys give 2.
    EXPECT_EQ(lines.back().type, &System::Log::Type::verbose);
    EXPECT_EQ(lines.back().message, "load ini file : " + std::filesystem::path(path).string() + " (section=2)");
}

// ---- lookups -------------------------------------------------------------------------

TEST_F(IniFileTest, LookupsOfMissingEntriesCreateNothing)
{
    IniFile ini;
    load(ini, "[s]\nk=v\n");
    auto missing = ini.getSection("none");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.getName(), "");
    EXPECT_EQ(missing.findValue("k").text, "");
    EXPECT_EQ(missing.findValue("k").owner, nullptr);
    EXPECT_EQ(ini.getSection("s").findValue("other").line, 0);
    EXPECT_EQ(ini.getSections().size(), 1u);
    EXPECT_EQ(ini.getSection("s").getKeys().size(), 1u);
}

TEST_F(IniFileTest, GetValueOfMissingKeyThrowsWithSectionAndKey)
{
    IniFile ini;
    load(ini, "[s]\nk=v\n");
    EXPECT_EQ(ini.getSection("s").getValue("k").text, "v");
    // getValue() is the strict form of findValue(): it throws where the other returns an empty
    // value. The note starts with a space because the "file=" part that would come before it is
    // absent.
    EXPECT_EQ(thrownText([&] { ini.getSection("s").getValue("gone"); }),
              "ini file parameter undefined.\n\n[Note]\n section=s key=gone\n\n[Place]\n"
              "System::IniFile::SectionRef::getValue()");
}

TEST_F(IniFileTest, GetSectionIndexedFormatsNameDotIndex)
{
    IniFile ini;
    load(ini, "[layer.3]\nk=v\n[layer.-1]\nk=w\n");
    EXPECT_EQ(ini.getSectionIndexed("layer", 3).findValue("k").text, "v");
    EXPECT_EQ(ini.getSectionIndexed("layer", -1).findValue("k").text, "w");
    EXPECT_FALSE(ini.getSectionIndexed("layer", 4).exists());
    // The formatted name is cut to 63 bytes.
    const std::string longName(70, 'n');
    // With 70 letters the ".12" lies wholly behind the cut, so the lookup ends at the section of
    // 63 letters. Every index of such a long name leads to that same section.
    ini.getValueRef(std::string(63, 'n'), "k").text = "cut";
    EXPECT_EQ(ini.getSectionIndexed(longName.c_str(), 12).findValue("k").text, "cut");
}

TEST_F(IniFileTest, GetValueRefCreatesAnEmptyKeyOwnedByTheFile)
{
    IniFile ini;
    IniFile::VALUE& value = ini.getValueRef("new", "key");
    EXPECT_EQ(value.text, "");
    EXPECT_EQ(value.owner, &ini);
    EXPECT_EQ(value.line, 0);
    EXPECT_EQ(&ini.getValueRef("new", "key"), &value);
    value.text = "set";
    EXPECT_EQ(ini.getSection("new").findValue("key").text, "set");
}

// ---- conversions ---------------------------------------------------------------------

TEST_F(IniFileTest, IntegerConversions)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Blanks and one sign may come first, then decimal digits are read up to the first other
    // character. So "12px" gives 12, "1,5" gives 1 and "0x10" gives 0, because reading stops at
    // the "x". Text without a digit fails, and so does a number outside 32 bits: 2147483647 passes
    // and 2147483648 is refused, not clamped.
    const Case cases[] = {
        {"42", true, 42},
        {" 42abc", true, 42},
        {"\t-7", true, -7},
        {"+5", true, 5},
        {"12px", true, 12},
        {"0007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"abc", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {"0x10", true, 0},
        {"1,5", true, 1},
    };
    for (const auto& c : cases) {
        IniFile::VALUE value(c.text, nullptr, nullptr, 0);
        if (c.ok) {
            EXPECT_EQ(value.toInt(), c.value) << c.text;
            EXPECT_EQ(value.toIntDefault(-99), c.value) << c.text;
        } else {
            EXPECT_THROW(value.toInt(), std::runtime_error) << c.text;
            // The default stands in for an empty text only. Text that is present but wrong throws
            // here too, so a typing error in a file is not hidden behind the default.
            EXPECT_THROW(value.toIntDefault(-99), std::runtime_error) << c.text;
        }
    }
    IniFile::VALUE empty("", nullptr, nullptr, 0);
    EXPECT_EQ(empty.toIntDefault(-99), -99);
    EXPECT_THROW(empty.toInt(), std::runtime_error);
}

TEST_F(IniFileTest, ConversionFailuresNameFileLineSectionAndKey)
{
    IniFile ini;
    const std::string path = std::filesystem::path(load(ini, "[s]\nk=\nbad=abc\ncolour=fff\n")).string();
    const auto section = ini.getSection("s");
    EXPECT_EQ(thrownText([&] { section.findValue("k").toInt(); }),
              "ini file parameter invalid format(int) or undefined.\n\n[Note]\nfile=" + path +
                  "(line 2) section=s key=k\n\n[Place]\nSystem::IniFile::VALUE::toInt()");
    EXPECT_EQ(section.findValue("k").toIntDefault(7), 7);
    EXPECT_EQ(thrownText([&] { section.findValue("bad").toIntDefault(7); }),
              "ini file parameter invalid format(int).\n\n[Note]\nfile=" + path +
                  "(line 3) section=s key=bad\n\n[Place]\nSystem::IniFile::VALUE::toInt()");
    EXPECT_THAT(thrownText([&] { section.findValue("bad").toFloat(); }),
                HasSubstr("ini file parameter invalid format(float) or undefined."));
    EXPECT_THAT(thrownText([&] { section.findValue("bad").toFloatDefault(1.0f); }),
                HasSubstr("ini file parameter invalid format(float).\n"));
    EXPECT_THAT(thrownText([&] { section.findValue("bad").toDouble(); }),
                HasSubstr("ini file parameter invalid format(double) or undefined."));
    EXPECT_THAT(thrownText([&] { section.findValue("k").toString(); }),
                HasSubstr("ini file parameter invalid format(UTF8) or undefined."));
    float rgba[4];
    EXPECT_EQ(thrownText([&] { section.findValue("colour").toRGBA(rgba); }),
              "ini file parameter invalid format(RGB) or undefined.\n\n[Note]\nfile=" + path +
                  "(line 4) section=s key=colour\n\n[Place]\nSystem::IniFile::VALUE::toRGBA()");
    // Each failure is logged once, at ERROR, where it is built.
    int errors = 0;
    for (auto& line : log.lines())
        errors += line.type == &System::Log::Type::error;
    // Seven calls above throw. The eighth, toIntDefault(7) on the empty k, returns 7 and logs
    // nothing.
    EXPECT_EQ(errors, 7);
}

// Which text each getter fails with: the getters without a default say "or
// undefined", since an empty text fails there too; those with a default
// never fail on an empty text, and say only "invalid format".
TEST_F(IniFileTest, EachGetterSaysUndefinedOnlyWhereItHasNoDefault)
{
    using Getter = void (*)(const IniFile::VALUE&);
    struct Case {
        const char* getter;
        Getter call;
        const char* text;
        const char* message; // nullptr: no failure
    };
    // Lambdas without captures turn into plain function pointers, which lets the table hold
    // getters with different return types in one column. The results are dropped, since the test
    // looks at the failure texts.
    const Getter toInt = [](const IniFile::VALUE& v) { v.toInt(); };
    const Getter toIntDefault = [](const IniFile::VALUE& v) { v.toIntDefault(1); };
    const Getter toFloat = [](const IniFile::VALUE& v) { v.toFloat(); };
    const Getter toFloatDefault = [](const IniFile::VALUE& v) { v.toFloatDefault(1.0f); };
    const Getter toDouble = [](const IniFile::VALUE& v) { v.toDouble(); };
    const Getter toString = [](const IniFile::VALUE& v) { v.toString(); };
    const Getter toStringDefault = [](const IniFile::VALUE& v) { v.toStringDefault(L"d"); };
    const Getter toRGBA = [](const IniFile::VALUE& v) {
        float rgba[4];
        v.toRGBA(rgba);
    };
    const char* const intUndefined = "ini file parameter invalid format(int) or undefined.";
    const char* const intFormat = "ini file parameter invalid format(int).";
    const char* const floatUndefined = "ini file parameter invalid format(float) or undefined.";
    const char* const floatFormat = "ini file parameter invalid format(float).";
    const char* const doubleUndefined = "ini file parameter invalid format(double) or undefined.";
    const char* const stringUndefined = "ini file parameter invalid format(UTF8) or undefined.";
    const char* const rgbUndefined = "ini file parameter invalid format(RGB) or undefined.";
    // A number out of range fails with the same text as one that is no number. The byte FF fails
    // in neither string getter, because malformed UTF-8 is replaced rather than refused; an empty
    // text is what toString() objects to.
    const Case cases[] = {
        {"toInt", toInt, "", intUndefined},
        {"toInt", toInt, "abc", intUndefined},
        {"toInt", toInt, "2147483648", intUndefined},
        {"toIntDefault", toIntDefault, "", nullptr},
        {"toIntDefault", toIntDefault, "abc", intFormat},
        {"toIntDefault", toIntDefault, "-2147483649", intFormat},
        {"toFloat", toFloat, "", floatUndefined},
        {"toFloat", toFloat, "abc", floatUndefined},
        {"toFloat", toFloat, "1e50", floatUndefined},
        {"toFloatDefault", toFloatDefault, "", nullptr},
        {"toFloatDefault", toFloatDefault, "abc", floatFormat},
        {"toFloatDefault", toFloatDefault, "-1e50", floatFormat},
        {"toDouble", toDouble, "", doubleUndefined},
        {"toDouble", toDouble, "abc", doubleUndefined},
        {"toDouble", toDouble, "1e999", doubleUndefined},
        {"toString", toString, "", stringUndefined},
        {"toString", toString, "\xFF", nullptr},
        {"toStringDefault", toStringDefault, "", nullptr},
        {"toStringDefault", toStringDefault, "\xFF", nullptr},
        {"toRGBA", toRGBA, "", rgbUndefined},
        {"toRGBA", toRGBA, "abc", rgbUndefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.getter) + " \"" + c.text + "\"");
        const IniFile::VALUE value(c.text, nullptr, nullptr, 0);
        const std::string thrown = thrownText([&] { c.call(value); });
        if (c.message)
            EXPECT_THAT(thrown, StartsWith(std::string(c.message) + "\n"));
        else
            EXPECT_EQ(thrown, "(nothing thrown)");
    }
}

TEST_F(IniFileTest, FloatingConversionsIgnoreTheLocale)
{
    GermanNumbers german;
    // Without the German locale the parser would face an ordinary decimal point and the test would
    // pass without proving anything, so it is skipped instead.
    if (!german.available())
        GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    struct Case {
        const char* text;
        double value;
    };
    // "1,5" must give 1 even where the C library would read the comma as the decimal sign.
    // Hexadecimal forms are taken as well: "0x1p4" is 1 times 2 to the 4th, 16, and "0X1.8" is 1
    // plus 8/16, 1.5. In "0xg" no digit follows the x, so the "0" alone is read.
    const Case cases[] = {
        {"0.5", 0.5},   {" -2.25px", -2.25}, {"1e3", 1000.0}, {"+.5", 0.5},          {"0x1p4", 16.0},
        {"0X1.8", 1.5}, {"0xg", 0.0},        {"1,5", 1.0},    {"120.000000", 120.0},
    };
    for (const auto& c : cases) {
        IniFile::VALUE value(c.text, nullptr, nullptr, 0);
        EXPECT_EQ(value.toDouble(), c.value) << c.text;
        // The values in the table can be held exactly by a float as well as a double, so comparing
        // for equality is sound.
        EXPECT_EQ(value.toFloat(), static_cast<float>(c.value)) << c.text;
        EXPECT_EQ(value.toFloatDefault(9.0f), static_cast<float>(c.value)) << c.text;
    }
    // Infinity that is written out is a valid value. It is kept apart from a finite number too big
    // for the type, which fails below.
    EXPECT_TRUE(std::isinf(IniFile::VALUE("inf", nullptr, nullptr, 0).toFloat()));
    EXPECT_TRUE(std::isinf(IniFile::VALUE("-Infinity", nullptr, nullptr, 0).toDouble()));
    EXPECT_TRUE(std::isnan(IniFile::VALUE("nan", nullptr, nullptr, 0).toFloat()));
    // Out of the type's range fails; a double holds more than a float.
    EXPECT_THROW(IniFile::VALUE("1e50", nullptr, nullptr, 0).toFloat(), std::runtime_error);
    // A float ends near 3.4e38 and a double near 1.8e308, so 1e50 fails as the one and is fine as
    // the other, while 1e999 is too big for both.
    EXPECT_EQ(IniFile::VALUE("1e50", nullptr, nullptr, 0).toDouble(), 1e50);
    EXPECT_THROW(IniFile::VALUE("1e999", nullptr, nullptr, 0).toDouble(), std::runtime_error);
    EXPECT_THROW(IniFile::VALUE("e5", nullptr, nullptr, 0).toDouble(), std::runtime_error);
    EXPECT_EQ(IniFile::VALUE("", nullptr, nullptr, 0).toFloatDefault(9.0f), 9.0f);
    EXPECT_THROW(IniFile::VALUE("", nullptr, nullptr, 0).toDouble(), std::runtime_error);
}

// One sign at most: a second sign makes the text no number, also where the
// C++ parser underneath would take a sign of its own.
TEST_F(IniFileTest, FloatingTextWithTwoSignsIsNoNumber)
{
    for (const char* text : {"--5", "+-2.5", "-+1", "++1", " - 5", "-", "+", "--inf", "+-nan", "-+0x1p4"}) {
        IniFile::VALUE value(text, nullptr, nullptr, 0);
        EXPECT_THROW(value.toDouble(), std::runtime_error) << text;
        EXPECT_THROW(value.toFloat(), std::runtime_error) << text;
        EXPECT_THROW(value.toFloatDefault(9.0f), std::runtime_error) << text;
        // Preset to a value that none of the texts could give, to show that parseDouble() leaves
        // its output alone when it returns false.
        double parsed = 7.0;
        EXPECT_FALSE(IniFile::VALUE::parseDouble(text, parsed)) << text;
        EXPECT_EQ(parsed, 7.0) << text;
    }
    // After "0x" a sign is no digit: the text reads as 0, as C's strtod reads
    // "0x-1" and "-0x+1".
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {Case{"0x-1", 0.0}, Case{"-0x+1", 0.0}, Case{"-5", -5.0}, Case{"+2.5", 2.5}}) {
        // Zero and negative zero compare equal, so the result of "-0x+1" passes with either sign.
        EXPECT_EQ(IniFile::VALUE(c.text, nullptr, nullptr, 0).toDouble(), c.value) << c.text;
    }
}

TEST_F(IniFileTest, StringConversions)
{
    EXPECT_EQ(IniFile::VALUE("\xE3\x81\x82 b", nullptr, nullptr, 0).toString(), L"\u3042 b");
    EXPECT_EQ(IniFile::VALUE("\xF0\x9F\x98\x80", nullptr, nullptr, 0).toString(), L"\U0001F600");
    // Malformed bytes become U+FFFD and never fail.
    EXPECT_EQ(IniFile::VALUE("a\xFF", nullptr, nullptr, 0).toString(), L"a\uFFFD");
    // Text that is malformed is not empty, so it is converted with the replacement character and
    // the default is not used.
    EXPECT_EQ(IniFile::VALUE("a\xFF", nullptr, nullptr, 0).toStringDefault(L"d"), L"a\uFFFD");
    EXPECT_EQ(IniFile::VALUE("", nullptr, nullptr, 0).toStringDefault(L"default"), L"default");
    EXPECT_THROW(IniFile::VALUE("", nullptr, nullptr, 0).toString(), std::runtime_error);
}

TEST_F(IniFileTest, ColourConversions)
{
    struct Case {
        const char* text;
        float r, g, b, a;
    };
    // Six hex digits are red, green and blue with alpha set to 1; eight digits carry alpha at the
    // end. Each pair is divided by 255, so 80 becomes 128/255. Spaces around the digits are
    // ignored.
    const Case good[] = {
        {"ff8000", 1.0f, 128 / 255.0f, 0.0f, 1.0f},
        {"ff800080", 1.0f, 128 / 255.0f, 0.0f, 128 / 255.0f},
        {"  00FF00  ", 0.0f, 1.0f, 0.0f, 1.0f},
        {"000000", 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& c : good) {
        // Filled with 9, which no colour can give, so a component that was not written would be
        // noticed.
        float rgba[4] = {9, 9, 9, 9};
        IniFile::VALUE(c.text, nullptr, nullptr, 0).toRGBA(rgba);
        EXPECT_EQ(rgba[0], c.r) << c.text;
        EXPECT_EQ(rgba[1], c.g) << c.text;
        EXPECT_EQ(rgba[2], c.b) << c.text;
        EXPECT_EQ(rgba[3], c.a) << c.text;
    }
    // Lengths other than six or eight are refused, among them the short form "fff". A leading tab
    // is not skipped as a space is, and "#" is no hex digit.
    for (const char* bad : {"fff", "", "   ", "ff80000", "ff8000800", "\tff8000", "gg0000", "#ff8000"}) {
        float rgba[4] = {9, 9, 9, 9};
        EXPECT_THROW(IniFile::VALUE(bad, nullptr, nullptr, 0).toRGBA(rgba), std::runtime_error) << bad;
        // On a failure the output is zeroed, alpha included, before the exception leaves. A caller
        // that catches it finds transparent black and not its old values.
        EXPECT_EQ(rgba[0], 0.0f) << bad;
        EXPECT_EQ(rgba[3], 0.0f) << bad;
    }
}

TEST_F(IniFileTest, SplitKeepsEmptyPiecesAndNamesTheWholeValue)
{
    IniFile ini;
    const std::wstring path = load(ini, "[grid]\nx=16,,-16,\ny=\nz=a/b,c\n");
    const auto& x = ini.getSection("grid").findValue("x");
    const auto pieces = x.split(",");
    // The cuts in "16,,-16," give "16", an empty piece, "-16" and one more empty piece after the
    // last comma. Empty pieces are kept so that a position in the list keeps its meaning.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].text, "16");
    EXPECT_EQ(pieces[1].text, "");
    EXPECT_EQ(pieces[2].text, "-16");
    EXPECT_EQ(pieces[3].text, "");
    // A piece holds a plain pointer to the value it was cut from and takes over its line. That
    // pointer is how its note can name section and key, so the whole value has to outlive its
    // pieces.
    EXPECT_EQ(pieces[2].parent, &x);
    EXPECT_EQ(pieces[2].line, 2);
    EXPECT_EQ(pieces[2].getErrorNote(0), L"file=" + path + L"(line 2) section=grid key=x");
    // A piece of a piece is not found in the file: the note names no key.
    const auto sub = pieces[0].split("6");
    EXPECT_EQ(sub[0].getErrorNote(0), L"file=" + path + L"(line 2)");

    // An empty text gives one empty piece and not an empty list, so the first piece can be read
    // without asking for the size.
    EXPECT_EQ(ini.getSection("grid").findValue("y").split(",").size(), 1u);
    // Every separator character cuts, not the separator text.
    const auto z = ini.getSection("grid").findValue("z").split("/,");
    ASSERT_EQ(z.size(), 3u);
    EXPECT_EQ(z[1].text, "b");
}

TEST_F(IniFileTest, ErrorNoteForms)
{
    IniFile ini;
    const std::wstring path = load(ini, "[s]\nk=v\n");
    const auto& value = ini.getSection("s").findValue("k");
    // With 0 the note uses the line of the value itself; any other number, such as the 9 below,
    // replaces it.
    EXPECT_EQ(value.getErrorNote(0), L"file=" + path + L"(line 2) section=s key=k");
    EXPECT_EQ(value.getErrorNote(9), L"file=" + path + L"(line 9) section=s key=k");
    // A value made in memory has no line; one of no file has no note at all.
    EXPECT_EQ(ini.getValueRef("s", "made").getErrorNote(0), L"file=" + path + L" section=s key=made");
    EXPECT_EQ(IniFile::VALUE("x", nullptr, nullptr, 3).getErrorNote(0), L"");
    IniFile unsaved;
    // An owner that has no path yet leaves out the "file=" part, and the space before "section"
    // stays.
    EXPECT_EQ(unsaved.getValueRef("s", "k").getErrorNote(0), L" section=s key=k");
}

// ---- writing ---------------------------------------------------------------------------

TEST_F(IniFileTest, SaveWritesSortedSectionsWithCrLfAndNothingElse)
{
    IniFile ini;
    load(ini, "; comment\n[b]\nz=1\ny=\n\n[a]\nk=v\nkey = 1\n");
    // A key that was created but never given a text is still written, as "created=".
    ini.getValueRef("c", "created");
    const auto target = folder.path() / "out.ini";
    ini.saveFile(target.wstring());
    // Sections and keys come out in sorted order, not in that of the source: a before b, and y
    // before z. Comments and blank lines are not kept by a load, so saving over a hand-written
    // file drops them. "key = 1" returns unchanged because its spaces are part of the key and the
    // value.
    EXPECT_EQ(readBytes(target), "[a]\r\nk=v\r\nkey = 1\r\n[b]\r\ny=\r\nz=1\r\n[c]\r\ncreated=\r\n");
}

TEST_F(IniFileTest, SaveOfNothingCreatesAnEmptyFile)
{
    IniFile ini;
    const auto target = folder.path() / "empty.ini";
    ini.saveFile(target.wstring());
    ASSERT_TRUE(std::filesystem::exists(target));
    // No byte-order mark and no line end are written, so the size is exactly zero.
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

TEST_F(IniFileTest, SavedFileReadsBackByteForByte)
{
    IniFile ini;
    load(ini, "\xEF\xBB\xBF[s]\r\nk=\xE3\x81\x82\r\neq=a=b\r\n[t]\r\n=empty\r\n");
    const auto first = folder.path() / "first.ini";
    ini.saveFile(first.wstring());
    IniFile again;
    ASSERT_TRUE(again.loadFile(first.wstring()));
    const auto second = folder.path() / "second.ini";
    again.saveFile(second.wstring());
    // Two saves are compared with each other and not with the loaded bytes, since the source
    // starts with a byte-order mark that saving drops.
    EXPECT_EQ(readBytes(first), readBytes(second));
    EXPECT_EQ(readBytes(first).substr(0, 3), "[s]");
}

TEST_F(IniFileTest, SavedFileIsReadByPythonConfigparser)
{
    IniFile ini;
    ini.getValueRef("Edit", "GridX").text = "16,-16";
    ini.getValueRef("Edit", "Tempo").text = "120.000000";
    ini.getValueRef("Logger", "MaxViewLine").text = "200";
    const auto target = folder.path() / "py.ini";
    ini.saveFile(target.wstring());
    // The key transform is set to str because configparser would otherwise turn keys into lower
    // case, and interpolation is off so that "%" has no special meaning. Each key is printed as
    // section:key=value, joined by semicolons, for one comparison.
    const std::string command =
        "/usr/bin/python3 -c \"import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1],encoding='utf-8')\n"
        "print(';'.join(s+':'+k+'='+c[s][k] for s in c.sections() for k in c[s]))\" " +
        target.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    // Reads to the end of the output or to 511 bytes, whichever comes first; the real length n is
    // used when comparing.
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    // pclose() gives the exit status of the command, so a script that raised an error, or an
    // interpreter that was not found, ends the test here.
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, n), "Edit:GridX=16,-16;Edit:Tempo=120.000000;Logger:MaxViewLine=200\n");
}

TEST_F(IniFileTest, SaveReplacesTheTargetWholeAndKeepsItsPermissions)
{
    const auto target = folder.write("keep.ini", "[old]\nk=1\n");
    ::chmod(target.c_str(), 0640);
    IniFile ini;
    ini.getValueRef("new", "k").text = "2";
    ini.saveFile(target.wstring());
    // The old section is gone: a save writes just what the IniFile holds and does not mix it with
    // what the target had before.
    EXPECT_EQ(readBytes(target), "[new]\r\nk=2\r\n");
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask removes the file type bits that st_mode carries next to the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    std::size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// Renaming over a file only needs the folder's permission: a file that may
// not be written is refused before anything is made, as a file that cannot
// be opened, and stays as it was. Root may write any file, so the file's
// own write bits decide as well, and the test holds for every user.
TEST_F(IniFileTest, SaveRefusesATargetThatMayNotBeWrittenAndLeavesItUntouched)
{
    const std::string old = "[old]\nk=1\n";
    const auto target = folder.write("locked.ini", old);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const auto link = folder.path() / "link.ini";
    // The link text is relative and is resolved from the folder the link is in, so it reaches
    // locked.ini.
    std::filesystem::create_symlink("locked.ini", link);
    IniFile ini;
    ini.getValueRef("new", "k").text = "2";

    for (const auto& path : {target, link}) {
        SCOPED_TRACE(path.string());
        // Emptied on each pass, so that the first two errors checked below belong to this path and
        // not to the one before.
        log.clear();
        // For the link too, the note names the file behind it: the path is resolved before the
        // check for write permission is made.
        EXPECT_EQ(thrownText([&] { ini.saveFile(path.wstring()); }),
                  "failed to open file.\n\n[Note]\n" + target.string() + "\n\n[Place]\nSystem::IniFile::Save::Save()");
        // The writer that other files go through refuses as it is made.
        EXPECT_THROW(IniFile::Save{path.wstring()}, std::runtime_error);

        EXPECT_EQ(readBytes(target), old);
        struct stat info;
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0444u);
        std::size_t files = 0;
        // is_regular_file() follows links, so link.ini would be counted as a second file without
        // the extra condition.
        for (auto& entry : std::filesystem::directory_iterator(folder.path()))
            files += entry.is_regular_file() && !entry.is_symlink();
        EXPECT_EQ(files, 1u) << "a temporary file was left";
        std::vector<std::string> errors;
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::error)
                errors.push_back(line.message);
        // There are two refused attempts in each pass, saveFile() and the bare Save, and each logs
        // its failure. The checks look at the first pair, which comes from saveFile().
        ASSERT_GE(errors.size(), 2u);
        EXPECT_EQ(errors[0],
                  "CreateFileW() failed in System::IniFile::Save::Save() [Permission denied] "
                  "(HRESULT: 0x80070005)");
        EXPECT_EQ(errors[1], "failed to open file. in System::IniFile::Save::Save() [" + target.string() + "]");
    }

    // Given its write bit back, the file is replaced as any other.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ini.saveFile(target.wstring());
    EXPECT_EQ(readBytes(target), "[new]\r\nk=2\r\n");
}

TEST_F(IniFileTest, SaveThroughALinkReplacesTheLinkedFile)
{
    const auto real = folder.write("real.ini", "[old]\nk=1\n");
    const auto link = folder.path() / "link.ini";
    std::filesystem::create_symlink("real.ini", link);
    IniFile ini;
    ini.getValueRef("new", "k").text = "2";
    ini.saveFile(link.wstring());
    // If the new file were renamed onto the link's own path, the link would turn into a plain file
    // and real.ini would keep its old content. The link is followed first, so it survives and its
    // target is replaced.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(real), "[new]\r\nk=2\r\n");
}

TEST_F(IniFileTest, WriterLeftByAnExceptionLeavesTheTargetUntouched)
{
    const auto target = folder.write("target.ini", "[old]\nk=1\n");
    try {
        // The writer collects its output beside the target and puts it in place when it is
        // destroyed normally. Here it is destroyed while an exception passes through, so it throws
        // away what it wrote: the target keeps its old bytes and no temporary file stays behind.
        IniFile::Save save(target.wstring());
        save.writeSection(std::string("new"));
        save.write("k", L"\u3042");
        throw std::runtime_error("failure in the middle of writing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(readBytes(target), "[old]\nk=1\n");
    std::size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(IniFileTest, SaveWriterLinesAndTheVerboseLine)
{
    const auto target = folder.path() / "writer.ini";
    {
        // The inner scope matters: the target is complete only once the writer has been destroyed,
        // so it must not be read earlier.
        IniFile::Save save(target.wstring());
        save.writeSection(std::wstring(L"\u30bb\u30af"));
        // The "=" inside the value is written without any escape. Reading cuts at the first "=",
        // so the value comes back whole, whereas one inside a key would move the cut.
        save.write("key", L"\u3042=1");
    }
    EXPECT_EQ(readBytes(target), "[\xE3\x82\xBB\xE3\x82\xAF]\r\nkey=\xE3\x81\x82=1\r\n");
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The line is logged as the writer is made, which is why it comes first.
    EXPECT_EQ(lines.front().type, &System::Log::Type::verbose);
    EXPECT_EQ(lines.front().function, "System::IniFile::Save::Save");
    EXPECT_EQ(lines.front().message, "saveFile : " + target.string());
}

TEST_F(IniFileTest, SaveIntoAMissingFolderFailsInTheFileOpenAndCreatesNothing)
{
    IniFile ini;
    ini.getValueRef("s", "k").text = "v";
    const auto target = folder.path() / "no" / "such" / "folder.ini";
    // The file opened is the temporary one beside the target: its path is
    // the note.
    const std::string temporary = target.string() + "." + std::to_string(::getpid()) + "-";
    const std::string text = thrownText([&] { ini.saveFile(target.wstring()); });
    EXPECT_THAT(text, StartsWith("failed to open file.\n\n[Note]\n" + temporary));
    EXPECT_THAT(text, EndsWith(".tmp\n\n[Place]\nSystem::File::open()"));
    // Saving does not create missing parent folders; that is left to the caller.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no"));

    std::vector<std::string> errors;
    for (const auto& line : log.lines()) {
        if (line.type != &System::Log::Type::error)
            continue;
        EXPECT_EQ(line.function, "Exception");
        errors.push_back(line.message);
    }
    // One failure gives two lines, first the system's reason and then the message with the path.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "CreateFileW() failed in System::File::open() [No such file or directory] (HRESULT: 0x80070002)");
    EXPECT_THAT(errors[1], StartsWith("failed to open file. in System::File::open() [" + temporary));
    EXPECT_THAT(errors[1], EndsWith(".tmp]"));
}

TEST_F(IniFileTest, FailedWriteIsTheFileWriteFailureAndLeavesTheTargetUntouched)
{
    const auto target = folder.write("full.ini", "[old]\nk=1\n");
    IniFile ini;
    // Far more than the 100 bytes allowed below, so the write is certain to run into the limit.
    ini.getValueRef("s", "k").text = std::string(4096, 'v');
    // Declared outside the inner scope so that the checks run after the limit is lifted. The limit
    // holds for every file of the process, which could include the test's own output.
    std::string text;
    {
        // Files of this process may not grow beyond 100 bytes meanwhile: the
        // write fails (EFBIG) after a short write.
        TestSupport::FileSizeLimit limit(100);
        text = thrownText([&] { ini.saveFile(target.wstring()); });
    }
    // EFBIG has no platform code of its own: it keeps its errno and its text.
    EXPECT_THAT(text, StartsWith("WriteFile() failed.\n\n[Note]\nHRESULT: 0xA000001B\nFile too large\n"));
    EXPECT_THAT(text, EndsWith("\n\n[Place]\nSystem::File::write()"));
    // The failing bytes went to the temporary file, so the target was never opened for the new
    // content and stays whole.
    EXPECT_EQ(readBytes(target), "[old]\nk=1\n");
    std::size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(IniFileTest, AutoSaveWritesAtDestructionAndNeverThrows)
{
    const auto path = folder.path() / "auto.ini";
    {
        IniFile ini;
        // Loading a missing file is how a new settings file starts: it succeeds with no content
        // and leaves the path that the automatic save uses at the closing brace.
        ASSERT_TRUE(ini.loadFile(path.wstring())); // missing: empty, path set
        ini.getValueRef("s", "k").text = "v";
        ini.autoSave = true;
    }
    EXPECT_EQ(readBytes(path), "[s]\r\nk=v\r\n");
    {
        IniFile ini;
        // The folder itself is missing, which a load still treats as a missing file. The save
        // cannot open its temporary file there, and that is the failure wanted here. An exception
        // leaving a destructor would normally end the whole program, so it has to stop inside.
        ASSERT_TRUE(ini.loadFile((folder.path() / "gone" / "auto.ini").wstring()));
        ini.autoSave = true;
        // The save fails at destruction: logged, not thrown.
    }
    // Gathered over all captured lines, because the failure is logged in several lines and its
    // place among them does not matter here.
    bool logged = false;
    for (auto& line : log.lines())
        logged |= line.message.find("failed to open file.") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace
