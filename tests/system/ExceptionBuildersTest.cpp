// The builders for failed platform calls, error codes and faults inside
// guarded calls: their texts are quoted by every later subsystem.
#include "system/Exception.h"
#include "system/LastError.h"

#include "support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using TestSupport::LogCapture;

TEST(ExceptionBuilders, LastErrorFiveBecomesWin32HResultWithSystemText)
{
    // The capture has to exist before the builder is called, because the log line is written while
    // the exception is being built, not when it is thrown.
    LogCapture log;
    // The builder takes no code as an argument and reads the stored last error instead. Code 5
    // becomes 0x80070000 | 5 = 0x80070005 in the note.
    System::setLastError(5);
    std::runtime_error e = System::makeLastErrorException("CreateFileW", "System::File::open");
    std::string text = System::getErrorText(5);
    EXPECT_EQ(text, "Permission denied");
    EXPECT_EQ(std::string(e.what()),
              "CreateFileW() failed.\n\n[Note]\nHRESULT: 0x80070005\n" + text + "\n\n[Place]\nSystem::File::open()");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, &System::Log::Type::error);
    EXPECT_EQ(lines[0].function, "Exception");
    EXPECT_EQ(lines[0].message, "CreateFileW() failed in System::File::open() [" + text + "] (HRESULT: 0x80070005)");
}

TEST(ExceptionBuilders, LastErrorZeroGivesHResultZero)
{
    System::setLastError(0);
    std::runtime_error e = System::makeLastErrorException("ReadFile", "P");
    // Zero is not wrapped like a positive code, so the note shows eight zeros and not 0x80070000.
    EXPECT_NE(std::string(e.what()).find("\n\n[Note]\nHRESULT: 0x00000000\n"), std::string::npos) << e.what();
}

TEST(ExceptionBuilders, ErrnoMapsToTheCodesTheTextsUse)
{
    struct Case {
        int error;
        uint32_t code;
    };
    for (Case c :
         {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EACCES, 5}, Case{ENOMEM, 14}, Case{EEXIST, 183}, Case{0, 0}}) {
        // errno is set right before the call, since other library calls may change it. The mapped
        // code is both returned and stored as the last error, and the two are checked separately.
        errno = c.error;
        EXPECT_EQ(System::setLastErrorFromErrno(), c.code) << c.error;
        EXPECT_EQ(System::getLastError(), c.code);
    }
    // An errno without a code of its own still names its own text.
    errno = EPIPE;
    uint32_t code = System::setLastErrorFromErrno();
    EXPECT_EQ(System::getErrorText(static_cast<int32_t>(code)), "Broken pipe");
}

// An errno without a code of its own keeps its number through the result
// code, so the text is that errno's and not the text of a code that shares
// its low bits (EPIPE 32 is no sharing violation, ENODEV 19 no write
// protection).
TEST(ExceptionBuilders, UnmappedErrnoKeepsItsOwnTextThroughTheResultCode)
{
    struct Case {
        int error;
        const char* text;
    };
    const Case cases[] = {
        {EPIPE, "Broken pipe"},
        {ENODEV, "No such device"},
        {EDQUOT, "Disk quota exceeded"},
        {EFBIG, "File too large"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        // Set after the capture is built, so that its construction can't disturb errno.
        errno = c.error;
        System::setLastErrorFromErrno();
        // what() points into a temporary exception, so its text is copied into a string within the
        // same statement.
        const std::string text = System::makeLastErrorException("WriteFile", "System::File::write").what();
        // An unmapped errno is carried as 0xA0000000 with the number in the low bits: EPIPE, 32,
        // becomes 0xA0000020. Read as a signed number this is negative, so the result code rule
        // passes it through unchanged.
        const std::string hresult = fmt::format("0x{:08X}", 0xA0000000u | static_cast<uint32_t>(c.error));
        EXPECT_EQ(text, "WriteFile() failed.\n\n[Note]\nHRESULT: " + hresult + "\n" + c.text +
                            "\n\n[Place]\nSystem::File::write()");
        // The count is taken before the second builder runs below, because that one logs a line of
        // its own.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].message, "WriteFile() failed in System::File::write() [" + std::string(c.text) +
                                              "] (HRESULT: " + hresult + ")");
        // The builder of a bare code reads it the same way.
        const std::string bare =
            System::makeErrorCodeException("P", static_cast<int32_t>(System::getLastError())).what();
        // This builder adds no note, so the result code does not appear and the text stands where
        // the message would be.
        EXPECT_EQ(bare, std::string(c.text) + "\n\n[Place]\nP()");
    }
}

TEST(ExceptionBuilders, HResultRuleWrapsPositiveCodesOnly)
{
    EXPECT_EQ(static_cast<uint32_t>(System::hresultFromErrorCode(5)), 0x80070005u);
    // Just the low 16 bits of a positive code survive: 0x12345 is reduced to 0x2345 and joined
    // with 0x80070000. Zero and negative codes are returned as they are.
    EXPECT_EQ(static_cast<uint32_t>(System::hresultFromErrorCode(0x12345)), 0x80072345u);
    EXPECT_EQ(System::hresultFromErrorCode(0), 0);
    EXPECT_EQ(System::hresultFromErrorCode(-7), -7);
}

TEST(ExceptionBuilders, ErrorCodeExceptionShowsOnlyTheSystemText)
{
    LogCapture log;
    std::runtime_error e = System::makeErrorCodeException("System::File::readBlock", 30);
    std::string text = System::getErrorText(30);
    // Makes sure the comparisons below have a real text to look for, since an empty one would
    // match a message without any.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(std::string(e.what()), text + "\n\n[Place]\nSystem::File::readBlock()");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message, text + " in System::File::readBlock()");
}

TEST(ExceptionBuilders, NegativeErrorCodeIsUsedUnchanged)
{
    std::runtime_error e = System::makeErrorCodeException("P", -5);
    // -5 is not wrapped and has no system text, so the fallback "unknown error" takes the place of
    // the message.
    EXPECT_STREQ(e.what(), "unknown error\n\n[Place]\nP()");
}

TEST(ExceptionBuilders, FormattedNoteIsCutAt1023WideCharacters)
{
    LogCapture log;
    std::wstring longNote(1500, L'x');
    std::runtime_error e = System::makeExceptionFormat("P", "m", L"%ls", longNote.c_str());
    std::string expectedNote(1023, 'x');
    // The whole text is cut at 1023 too, so the note block stands alone.
    std::string text = e.what();
    EXPECT_EQ(text.size(), 1023u);
    // The heading "m\n\n[Note]\n" takes 10 characters, which leaves 1013 for the note, and the
    // place block is cut off entirely.
    EXPECT_EQ(text.rfind("m\n\n[Note]\n", 0), 0u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message.substr(0, 7), "m in P(");
    // The log line has its own opening before the note and is cut as well, so it can't hold all
    // 1023 characters of the note. A run of 900 is enough to show that the note got there.
    EXPECT_NE(log.lines()[0].message.find(expectedNote.substr(0, 900)), std::string::npos);
}

TEST(ExceptionBuilders, FormattedNoteKeepsWideText)
{
    // %ls takes a wide string and %d an int. The wide result is converted to narrow text for
    // what().
    std::runtime_error e = System::makeExceptionFormat("Edit::Load", "bad file", L"file=%ls(line %d)", L"a.vop2", 7);
    EXPECT_STREQ(e.what(), "bad file\n\n[Note]\nfile=a.vop2(line 7)\n\n[Place]\nEdit::Load()");
}

TEST(ExceptionBuilders, FaultInsideALibraryNamesItsModule)
{
    System::FaultRecord record;
    // labs is one of the few C library functions that no sanitizer runtime
    // replaces: its address stays inside libc.so.6 in every sanitized build,
    // where strlen or memcpy would name the sanitizer's library instead.
    System::captureFault(record, reinterpret_cast<void*>(&::labs), 11);
    // The code is stored as given, while the module is found from the address and recorded as a
    // bare file name without its folder.
    EXPECT_EQ(record.code, 11u);
    EXPECT_STREQ(record.module, "libc.so.6");
}

TEST(ExceptionBuilders, FaultOutsideEveryModuleIsUnknown)
{
    System::FaultRecord record;
    // Address 0x10 lies in the lowest page, where no library is loaded. The null address has to be
    // accepted too and gives the same name.
    System::captureFault(record, reinterpret_cast<void*>(0x10), 11);
    EXPECT_STREQ(record.module, "unknown");
    System::captureFault(record, nullptr, 11);
    EXPECT_STREQ(record.module, "unknown");
}

TEST(ExceptionBuilders, StructuredExceptionLabelsTheAddressWithoutColonInTextWithColonInLog)
{
    LogCapture log;
    System::FaultRecord record;
    // The record is filled by hand instead of by captureFault, so the texts below are fixed. The
    // address is padded to 16 upper-case hexadecimal digits: 0x1234abcd is shown as
    // 0x000000001234ABCD.
    record.address = reinterpret_cast<void*>(0x1234abcdull);
    record.code = 0xC0000005u;
    std::strcpy(record.module, "sample.vof2");
    std::runtime_error e = System::makeStructuredException("table.func_proc", "Plugin::FilterPlugin::proc", record);
    EXPECT_STREQ(e.what(),
                 "table.func_proc() structured exception\n\n[Note]\nCode: 0xC0000005\nAddress 0x000000001234ABCD\n"
                 "Module: sample.vof2\n\n[Place]\nPlugin::FilterPlugin::proc()");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message,
              "table.func_proc() structured exception in Plugin::FilterPlugin::proc() [Code: 0xC0000005 "
              "Address: 0x000000001234ABCD Module: sample.vof2]");
}

TEST(ExceptionBuilders, PluginStructuredExceptionEndsWithThePluginName)
{
    LogCapture log;
    // The module is left unset here, so the "unknown" expected below is the value a new record
    // starts with.
    System::FaultRecord record;
    record.address = reinterpret_cast<void*>(0x10);
    record.code = 11;
    std::runtime_error e = System::makePluginStructuredException("table.func_open", "Plugin::InputPlugin::open", record,
                                                                 L"読込プラグイン");
    std::string text = e.what();
    std::string tail = "\n\n[Place]\nPlugin::InputPlugin::open()\n\n[Plugin]\n読込プラグイン";
    // This must stop the test on failure: with a text shorter than the tail, the unsigned
    // subtraction below would wrap around and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find("\nAddress 0x0000000000000010\nModule: unknown\n"), std::string::npos);
    ASSERT_EQ(log.lines().size(), 1u);
    // In the log the plugin name goes inside the closing bracket, after the module, while the
    // exception text gives it a block of its own.
    EXPECT_NE(log.lines()[0].message.find("Address: 0x0000000000000010 Module: unknown Plugin: 読込プラグイン]"),
              std::string::npos);
}

} // namespace
