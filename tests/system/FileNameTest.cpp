// Path variables, path parts, time-stamped names and file-dialog filters.
#include "system/FileName.h"
#include "system/StaticTables.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using System::FileName;
using TestSupport::TempFolder;

// Folders that setting up the variable table must create below the data folder, wherever that
// turns out to be.
constexpr const char* dataFolderNames[] = {"Plugin",     "Script",   "Default", "Alias", "Figure",
                                           "Transition", "Language", "Backup",  "Log"};

// Each test starts from an empty variable table and a private data home.
class PathVariables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is shared by the whole process, so paths left by an earlier test would
        // otherwise be used here and the first expansion would not fill it.
        FileName::clearVariableList();
        const char* old = std::getenv("XDG_DATA_HOME");
        if (old)
            oldDataHome_ = old;
        // Remembers whether the variable existed at all, because an empty value and an unset
        // variable have to be restored differently. The old value is copied before setenv, which
        // may invalidate the pointer from getenv.
        hadDataHome_ = old != nullptr;
        ::setenv("XDG_DATA_HOME", (home.str() + "/xdg").c_str(), 1);
    }
    void TearDown() override
    {
        // Clears the table again so that no later test sees paths into this test's temporary
        // folders.
        FileName::clearVariableList();
        if (hadDataHome_) {
            ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // Takes the path by value because expandVariable changes its argument in place.
    std::wstring expanded(std::wstring path)
    {
        FileName::expandVariable(path);
        return path;
    }

    TempFolder home;
    TempFolder install;

private:
    std::string oldDataHome_;
    bool hadDataHome_ = false;
};

TEST_F(PathVariables, DataFolderBesideTheProgramHoldsEverything)
{
    // The folder has to exist before the table is set up, since its presence decides between the
    // program folder and the user's data home.
    install.makeFolder("data");
    FileName::initializeVariableList(install.wstr());
    std::wstring data = install.wstr() + L"/data";
    EXPECT_EQ(expanded(L"%AppData%/style.conf"), data + L"/style.conf");
    EXPECT_EQ(expanded(L"%AppInstall%/vomira2"), install.wstr() + L"/vomira2");
    for (const char* name : dataFolderNames) {
        EXPECT_TRUE(std::filesystem::is_directory(install.path() / "data" / name)) << name;
    }
    // With the data folder in use, the user's data home must not even be created.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "xdg"));
}

TEST_F(PathVariables, WithoutDataFolderTheUserDataHomeIsUsed)
{
    // A plain file named "data" does not count.
    install.write("data", "not a folder");
    FileName::initializeVariableList(install.wstr());
    std::wstring data = home.wstr() + L"/xdg/vomira2";
    EXPECT_EQ(expanded(L"%AppData%"), data);
    EXPECT_EQ(expanded(L"%Backup%/a.vop2"), data + L"/Backup/a.vop2");
    for (const char* name : dataFolderNames) {
        EXPECT_TRUE(std::filesystem::is_directory(home.path() / "xdg/vomira2" / name)) << name;
    }
}

TEST_F(PathVariables, FirstExpansionUsesTheProgramFolder)
{
    // There is no set-up call before this one, so the expansion itself fills the table. The
    // expected path holds as long as no folder named "data" lies beside the test program.
    EXPECT_EQ(expanded(L"%Log%"), home.wstr() + L"/xdg/vomira2/Log");
    char exe[4096];
    // readlink does not add a terminating zero. One byte of the buffer is held back so that the
    // zero can be written at index n.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    EXPECT_EQ(FileName::getVariable(L"%AppInstall%"), std::filesystem::path(exe).parent_path().wstring());
}

TEST_F(PathVariables, TwoThreadsExpandingFirstAtOnceBothGetTheFolder)
{
    // Nothing filled the table: both threads' first expansion fills it
    // (a race on the table that ThreadSanitizer reports without the lock).
    std::wstring results[2];
    std::thread threads[2];
    // Each thread writes its own slot, and the index is captured by value because the loop
    // variable moves on while the threads run. The slots are read after both joins.
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&results, i] {
            std::wstring path = L"%Backup%/a.vop2";
            for (int round = 0; round < 50; ++round) {
                std::wstring copy = path;
                FileName::expandVariable(copy);
                results[i] = copy;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(results[0], home.wstr() + L"/xdg/vomira2/Backup/a.vop2");
    EXPECT_EQ(results[1], results[0]);
}

TEST_F(PathVariables, OnlyAKnownVariableAtTheVeryStartIsReplaced)
{
    FileName::initializeVariableList(install.wstr());
    std::wstring data = FileName::getVariable(L"%AppData%");
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    // Names are matched with their case, so %appdata% stays as it is. A variable further along is
    // left alone when the path starts with something else, but once the path starts with a known
    // one, later occurrences are replaced too.
    const Case cases[] = {
        {L"", L""},
        {L"/x/%AppData%/y", L"/x/%AppData%/y"},
        {L"%Other%/a", L"%Other%/a"},
        {L"%appdata%/a", L"%appdata%/a"},
        {L"%AppData%", data},
        {L"%AppData%/a/%AppData%", data + L"/a/" + data},
        {L"no variable", L"no variable"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expanded(c.path), c.expected) << std::string(c.path.begin(), c.path.end());
}

TEST_F(PathVariables, TimeStampedNameUsesTheGivenMoment)
{
    FileName::initializeVariableList(install.wstr());
    // The fields run from the year down to milliseconds. Short numbers are padded, so month 3
    // becomes 03 and 10 milliseconds become 010.
    System::LocalTime time{2026, 3, 5, 7, 8, 9, 10};
    std::wstring name = FileName::makeTimeStampFileName(L"%Backup%/", L"AutoBackup", L"vop2", time);
    EXPECT_EQ(name, FileName::getVariable(L"%Backup%") + L"/AutoBackup_2026-03-05_07-08-09-010.vop2");
    // A year above 9999 is written with all its digits and not cut to four.
    System::LocalTime farFuture{12026, 12, 31, 23, 59, 59, 999};
    EXPECT_EQ(FileName::makeTimeStampFileName(L"", L"vomira2", L"log", farFuture),
              L"vomira2_12026-12-31_23-59-59-999.log");
}

TEST(FileNameParts, DirectoryBaseNameAndExtension)
{
    struct Case {
        std::wstring path, directory, baseName, extension;
    };
    // The extension starts at the last dot of the last path part, so the dot in "/dir.x/file" does
    // not count. It is returned in lower case, while the base name keeps its case. A trailing
    // slash means an empty base name, and a file directly below the root keeps "/" as its
    // directory.
    const Case cases[] = {
        {L"/a/b.tar.gz", L"/a", L"b.tar", L"gz"},
        {L"/dir.x/file", L"/dir.x", L"file", L""},
        {L"file.TAR.GZ", L"", L"file.TAR", L"gz"},
        {L"X.PNG", L"", L"X", L"png"},
        {L"/a/dir/", L"/a/dir", L"", L""},
        {L"/top", L"/", L"top", L""},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName::getDirectory(c.path), c.directory);
        EXPECT_EQ(FileName::getBaseName(c.path), c.baseName);
        EXPECT_EQ(FileName::getFileExtension(c.path), c.extension);
    }
}

TEST(FileNameParts, StoredBackslashPathsBecomeSlashPaths)
{
    // Just the separators change; the variable at the start is not expanded.
    EXPECT_EQ(FileName::toInternalPath(L"%AppData%\\Figure\\star.svg"), L"%AppData%/Figure/star.svg");
}

TEST(FileDialogFilter, ProjectFilterNamesOnlyVop2)
{
    const std::wstring& filter = System::projectFileFilter();
    EXPECT_EQ(FileName::getFilterExtensions(filter), std::vector<std::wstring>{L"vop2"});
    // findFilterIndex counts from 1 and uses 0 for no match, while getFilterExtension below counts
    // from 0. The catch-all entry does not count as a match, so "b.txt" gives 0.
    EXPECT_EQ(FileName::findFilterIndex(filter, L"a.VOP2"), 1);
    EXPECT_EQ(FileName::findFilterIndex(filter, L"b.txt"), 0);
    EXPECT_EQ(FileName::getFilterExtension(filter, 0), L"vop2");
    EXPECT_EQ(FileName::getFilterExtension(filter, 1), L"*");
    // An index past the last entry gives an empty string and not an error.
    EXPECT_EQ(FileName::getFilterExtension(filter, 2), L"");
}

TEST(FileDialogFilter, PatternListsWithSeveralExtensions)
{
    static constexpr wchar_t literal[] = L"Image\0*.PNG;*.jpg;x*.bmp\0Audio\0*.wav\0All\0*.*\0";
    // The length is passed explicitly because the zeros between the parts would end the string at
    // "Image". Subtracting 1 drops the terminator the compiler adds and keeps the zero written at
    // the end.
    std::wstring filter(literal, std::size(literal) - 1);
    // Patterns count only in the form of a star, a dot and an extension, so "x*.bmp" is skipped
    // and the catch-all adds nothing. The extensions come out in lower case.
    EXPECT_EQ(FileName::getFilterExtensions(filter), (std::vector<std::wstring>{L"png", L"jpg", L"wav"}));
    EXPECT_EQ(FileName::findFilterIndex(filter, L"/m/a.JPG"), 1);
    EXPECT_EQ(FileName::findFilterIndex(filter, L"s.wav"), 2);
    EXPECT_EQ(FileName::findFilterIndex(filter, L"s.bmp"), 0);
    // The audio entry is number 1 here but 2 in the search above, because the two functions count
    // from different starts.
    EXPECT_EQ(FileName::getFilterExtension(filter, 1), L"wav");
    EXPECT_EQ(FileName::getFilterExtension(filter, -1), L"");
}

} // namespace
