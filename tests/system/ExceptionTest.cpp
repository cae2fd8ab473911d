/*
 * Checks the text that makeException puts into a runtime_error and the log line it writes during
 * the same call. The place, the message and an optional note become blocks separated by blank
 * lines in the exception, and a single line in the log. The fixture starts capturing before the
 * test body runs, so each test builds an exception first and then reads back what was logged.
 */
#include "system/Exception.h"
#include "system/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Log = System::Log;
// Records every log line of the test; the default handler is back after it.
class ExceptionLog : public ::testing::Test {
protected:
    // Returns the lines by value, so a caller holds a snapshot that later log calls don't change.
    std::vector<TestSupport::LogCapture::Line> lines() const { return capture_.lines(); }

private:
    TestSupport::LogCapture capture_;
};

TEST_F(ExceptionLog, WithoutNoteTextHasMessageAndPlace)
{
    const std::runtime_error e = System::makeException("Media::ImageService::load", "file not found", nullptr);
    EXPECT_STREQ(e.what(), "file not found\n\n[Place]\nMedia::ImageService::load()");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].type, &Log::Type::error);
    EXPECT_EQ(lines()[0].function, "Exception");
    EXPECT_EQ(lines()[0].message, "file not found in Media::ImageService::load()");
}

TEST_F(ExceptionLog, WithNoteTextHasThreeBlocksAndLogLineEndsWithTheNote)
{
    const std::runtime_error e = System::makeException("wWinMain", "start failed", "no device");
    EXPECT_STREQ(e.what(), "start failed\n\n[Note]\nno device\n\n[Place]\nwWinMain()");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].function, "Exception");
    EXPECT_EQ(lines()[0].message, "start failed in wWinMain() [no device]");
}

TEST_F(ExceptionLog, EmptyNoteStillFormsANoteBlock)
{
    // A null note leaves the block out, but an empty one keeps its heading and an empty line. The
    // log likewise keeps the empty brackets.
    const std::runtime_error e = System::makeException("P", "m", "");
    EXPECT_STREQ(e.what(), "m\n\n[Note]\n\n\n[Place]\nP()");
    EXPECT_EQ(lines().at(0).message, "m in P() []");
}

TEST_F(ExceptionLog, LongTextIsCutAt1023Characters)
{
    const std::string note(2000, 'n');
    const std::runtime_error e = System::makeException("P", "m", note.c_str());
    const std::string text = e.what();
    ASSERT_EQ(text.size(), 1023u);
    // The message and the heading use 10 characters, so 1013 of the 2000 note characters remain
    // and the place is lost.
    EXPECT_EQ(text, "m\n\n[Note]\n" + std::string(1023 - 10, 'n'));

    // Characters, not bytes: 1023 of 1500 three-byte characters stay whole.
    std::string japanese;
    for (int i = 0; i < 1500; ++i)
        japanese += "\xE3\x81\x82";
    // The kept part is 1023 * 3 = 3069 bytes long. A cut after 1023 bytes would keep just 341
    // characters. This is the second exception of the test, so its log line is read from the back
    // of the list.
    const std::string cut = System::makeException("P", japanese.c_str(), nullptr).what();
    EXPECT_EQ(cut, japanese.substr(0, 1023 * 3));
    // The log line is cut the same way.
    EXPECT_EQ(lines().back().message, japanese.substr(0, 1023 * 3));
}

TEST_F(ExceptionLog, ThrownExceptionCarriesTheText)
{
    try {
        throw System::makeException("A::b", "broken", nullptr);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "broken\n\n[Place]\nA::b()");
        // Returning here skips the FAIL below, which is reached only if nothing was thrown.
        return;
    }
    FAIL() << "not thrown";
}

} // namespace
