// The recent project files ("history.ini") and the automatic backups.

#include "LifeCycleFixture.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>

#include <fstream>

namespace LifeCycleTest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Copies the strings behind the pointers in getFileList, front entry first, so that the matchers
// compare text instead of addresses and the result does not change with the history.
std::vector<std::wstring> entries(const Edit::FileHistory& history)
{
    std::vector<std::wstring> list;
    for (const std::wstring* entry : history.getFileList())
        list.push_back(*entry);
    return list;
}

using FileHistory = LifeCycleFixture;

TEST(FileHistoryList, AddingMovesToTheFrontTrimsAndRefusesNamelessPaths)
{
    Edit::FileHistory history;
    history.setMaximum(3);
    // After the first four adds the list reads A, a, b. Adding c makes four entries against a
    // maximum of three, so b drops off the end.
    for (const wchar_t* path : {L"/p/a.vop2", L"/p/b.vop2", L"/p/a.vop2", L"/p/A.vop2", L"/p/c.vop2"})
        history.addFile(path);
    // Reopening a moves it to the front; a path differing in case is
    // another entry; the fourth distinct path drops the oldest.
    EXPECT_THAT(entries(history), ElementsAre(L"/p/c.vop2", L"/p/A.vop2", L"/p/a.vop2"));

    // Refused are the empty path, a path ending in its folder separator, and paths holding a line
    // break. The saved history is one key=value pair per line, so a break inside a path would
    // start lines of its own there, even a new section.
    for (const wchar_t* path : {L"", L"/p/", L"/p/x\r\n[evil]\r\n1=/etc/passwd", L"/p/y\n.vop2"})
        history.addFile(path);
    EXPECT_THAT(entries(history), ElementsAre(L"/p/c.vop2", L"/p/A.vop2", L"/p/a.vop2"));

    EXPECT_EQ(history.getFilePath(0), L"/p/c.vop2");
    EXPECT_EQ(history.getFilePath(2), L"/p/a.vop2");
    // An index past either end gives an empty string instead of throwing.
    EXPECT_EQ(history.getFilePath(3), L"");
    EXPECT_EQ(history.getFilePath(-1), L"");

    // With a maximum of zero, removeOverflow leaves no entry at all.
    history.setMaximum(0);
    history.removeOverflow();
    EXPECT_EQ(history.size(), 0u);
}

TEST_F(FileHistory, AFourthProjectDropsTheOldestAndExitWritesThreeKeys)
{
    // The service already exists when the option changes, so applyHistoryLimits has to carry the
    // new maximum over to its lists.
    edit->getOptions().historyFileMax = 3;
    edit->applyHistoryLimits();
    std::vector<std::filesystem::path> files;
    for (const char* name : {"one.vop2", "two.vop2", "three.vop2", "four.vop2"}) {
        files.push_back(at(std::string("work/") + name));
        // The stored path equals the file's real place, so loading does not meet the case of a
        // moved project.
        writeProject(files.back(), wide(files.back()));
        ASSERT_TRUE(edit->loadProject(wide(files.back()), false, true));
    }
    EXPECT_THAT(entries(edit->getProjectHistory()), ElementsAre(wide(files[3]), wide(files[2]), wide(files[1])));

    // The history is saved by the service's destructor, so the file can be checked only after
    // this.
    edit.reset();

    const auto history = environment.data / "history.ini";
    // The whole file is compared: keys count up from 1 with the newest project first, each line
    // ends in CR LF, and a leftover fourth key would fail.
    EXPECT_EQ(readBytes(history), "[project]\r\n1=" + files[3].string() + "\r\n2=" + files[2].string() +
                                      "\r\n3=" + files[1].string() + "\r\n");
    // A second, independent INI parser reads the same file. Interpolation is off so that a percent
    // sign in a path is taken as it stands.
    const std::string read = TestSupport::runPython(R"(
import configparser, sys
ini = configparser.ConfigParser(interpolation=None)
ini.read(sys.stdin.readline().strip(), encoding='utf-8')
for key in ini['project']:
    print(key + '=' + ini['project'][key])
)",
                                                    history.string() + "\n");
    EXPECT_EQ(read, "1=" + files[3].string() + "\n2=" + files[2].string() + "\n3=" + files[1].string() + "\n");

    // Read back by the next run in the same order.
    edit.emplace();
    EXPECT_THAT(entries(edit->getProjectHistory()), ElementsAre(wide(files[3]), wide(files[2]), wide(files[1])));
}

TEST_F(FileHistory, AHistoryThatCannotBeWrittenIsLoggedAndTheServiceStillGoes)
{
    const auto file = at("work/p.vop2");
    writeProject(file, wide(file));
    // The load puts an entry into the history, so there is something to save at exit.
    ASSERT_TRUE(edit->loadProject(wide(file), false, true));
    // A folder where the file should be: the rename over it fails, root or not.
    std::filesystem::create_directory(environment.data / "history.ini");

    // A destructor is noexcept unless declared otherwise, so a save error leaving it would end the
    // process. It has to be caught and logged inside.
    EXPECT_NO_THROW(edit.reset());

    // The log capture is a fixture member of its own and outlives the service, so lines written
    // during destruction can still be read. Only the prefix is fixed; the reason after it is left
    // open.
    EXPECT_THAT(logMessages("Edit::EditService::~EditService"),
                ElementsAre(::testing::StartsWith("file history not saved: ")));
    EXPECT_TRUE(std::filesystem::is_directory(environment.data / "history.ini"));
}

TEST_F(FileHistory, LoadingReadsKeysOneToHundredInOrderAndNothingElse)
{
    // The service must be gone before the file is written: its destructor saves its own history to
    // the same place, and only a newly made service reads the file.
    edit.reset();
    // Keys stand out of order and with gaps. The result follows the key numbers 1, 2, 5, 100, so a
    // missing key does not end the reading, while 101 and the other section are passed over.
    environment.writeUser("history.ini",
                          "[other]\r\n1=/no/x.vop2\r\n"
                          "[project]\r\n5=/p/five.vop2\r\n101=/p/beyond.vop2\r\n"
                          "2=/p/two.vop2\r\n1=/p/one.vop2\r\n100=/p/last.vop2\r\n");
    edit.emplace();
    EXPECT_THAT(entries(edit->getProjectHistory()),
                ElementsAre(L"/p/one.vop2", L"/p/two.vop2", L"/p/five.vop2", L"/p/last.vop2"));

    // A missing file gives an empty list.
    edit.reset();
    // Removing the file must follow the reset, since the destructor has just written it again.
    std::filesystem::remove(environment.data / "history.ini");
    edit.emplace();
    EXPECT_THAT(entries(edit->getProjectHistory()), IsEmpty());
}

TEST_F(FileHistory, StartUpClampsTheMaximaAndTrimsBothLists)
{
    struct Case {
        std::int32_t configured;
        std::int32_t applied;
    };
    // The applied maximum is held to 0..100: -4 becomes 0 and 250 becomes 100, while both limits
    // themselves pass unchanged.
    for (const Case& each : {Case{-4, 0}, Case{0, 0}, Case{7, 7}, Case{100, 100}, Case{250, 100}}) {
        SCOPED_TRACE(each.configured);
        edit->getOptions().historyFileMax = each.configured;
        edit->getOptions().autoBackupFileMax = each.configured;
        // Takes the options over into both histories, so they have to be set before this call.
        edit->resumeProject();
        EXPECT_EQ(edit->getProjectHistory().getMaximum(), each.applied);
        EXPECT_EQ(edit->getBackupHistory().getMaximum(), each.applied);
    }
}

// Two backups are present; the older one has the later prefix in the
// alphabet, so the listing order alone would put it first.
class AutoBackup : public LifeCycleFixture {
protected:
    AutoBackup()
    {
        // The backups must lie in the folder before a service is made, because it looks for them
        // when it starts. The fixture's first service is therefore dropped and a new one made
        // below.
        edit.reset();
        older = backupFolder / "ExceptionBackup_2026-01-02_03-04-05-006.vop2";
        newer = backupFolder / "AutoBackup_2026-02-02_03-04-05-006.vop2";
        SettingTest::SettingEnvironment::writeFile(older, "old");
        SettingTest::SettingEnvironment::writeFile(newer, "new");
        edit.emplace();
        // A fixed clock makes the next backup's name predictable: the 10 milliseconds are padded
        // to 010 in the name built below.
        edit->setClock([] { return System::LocalTime{2026, 3, 5, 7, 8, 9, 10}; });
        // Two files are present and two are allowed, so nothing is deleted yet, but the next
        // backup pushes one out.
        edit->getOptions().autoBackupFileMax = 2;
        edit->applyHistoryLimits();
        written = backupFolder / "AutoBackup_2026-03-05_07-08-09-010.vop2";
    }

    std::filesystem::path older;
    std::filesystem::path newer;
    std::filesystem::path written;
};

TEST_F(AutoBackup, BackupsFoundAtStartUpAreNewestFirstByTheirTimeStamps)
{
    // February comes before January here although "AutoBackup" sorts before "ExceptionBackup", so
    // the time stamp decides and not the prefix.
    EXPECT_THAT(entries(edit->getBackupHistory()), ElementsAre(wide(newer), wide(older)));
}

TEST_F(AutoBackup, ATickWritesTheNewBackupThenDeletesTheOldest)
{
    makeChange();
    log.clear();

    // Runs the timer's work directly, without waiting for an interval to pass.
    edit->getBackupHistory().autoBackupProject();

    EXPECT_TRUE(std::filesystem::exists(written));
    // The new file makes three against a maximum of two, so the January file leaves both the list
    // and the disk.
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_TRUE(std::filesystem::exists(newer));
    EXPECT_THAT(entries(edit->getBackupHistory()), ElementsAre(wide(written), wide(newer)));
    EXPECT_THAT(logMessages("Edit::BackupHistory::autoBackupProject"),
                ElementsAre("auto backup : " + written.string()));
    // A backup does not count as saving: the change made above is still unsaved.
    EXPECT_TRUE(undo.isModified());
    // Backups stay out of the recent projects.
    EXPECT_EQ(edit->getProjectHistory().size(), 0u);
    EXPECT_THAT(boxes, IsEmpty());
}

struct BlockCase {
    const char* name;
    // True puts a folder under the new backup's file name; false makes the backup folder
    // read-only.
    bool folderInTheWay;
};

class AutoBackupFailure : public AutoBackup, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(AutoBackupFailure, DeletesNothing)
{
    // Gives the permissions back on every way out of the test, the skip included, so that later
    // clean-up can still empty the folder.
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }
    } restore{backupFolder};
    if (GetParam().folderInTheWay) {
        std::filesystem::create_directory(written);
    } else {
        std::filesystem::permissions(backupFolder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (!refusesWrites(backupFolder))
            GTEST_SKIP() << "this user may write into read-only folders";
    }

    edit->getBackupHistory().autoBackupProject();
    // The failure is posted to the main loop, so no box appears until the loop has run.
    showPostedErrors();

    // Old backups may go only once the new one is on disk. After a failed write both files remain,
    // and the list does not gain the failed name.
    EXPECT_TRUE(std::filesystem::exists(older));
    EXPECT_TRUE(std::filesystem::exists(newer));
    EXPECT_THAT(entries(edit->getBackupHistory()), ElementsAre(wide(newer), wide(older)));
    EXPECT_THAT(boxTexts(), ElementsAre("プロジェクトの保存に失敗しました"));
}

INSTANTIATE_TEST_SUITE_P(Ways, AutoBackupFailure,
                         ::testing::Values(BlockCase{"ReadOnlyFolder", false}, BlockCase{"FolderInTheWay", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoBackup, TheTimerRunsOnlyWithBackupOnAndPositiveIntervalAndCount)
{
    struct Case {
        std::int32_t autoBackup;
        std::int32_t interval;
        std::int32_t fileMax;
        bool runs;
    };
    // Each of the three settings is zero once while the others would allow the timer. The fifth
    // case starts it again after it was off. The last interval is the largest 32-bit value, where
    // scaling in 32 bits would overflow, and the timer must still start.
    for (const Case& each : {Case{1, 5, 2, true}, Case{1, 0, 2, false}, Case{0, 5, 2, false}, Case{1, 5, 0, false},
                             Case{1, 5, 2, true}, Case{1, 2147483647, 2, true}}) {
        SCOPED_TRACE(::testing::Message() << each.autoBackup << " " << each.interval << " " << each.fileMax);
        auto& options = edit->getOptions();
        options.autoBackup = each.autoBackup;
        options.autoBackupInterval = each.interval;
        options.autoBackupFileMax = each.fileMax;
        edit->getBackupHistory().setAutoBackupTimer();
        EXPECT_EQ(edit->getBackupHistory().getTimer().getId() != 0, each.runs);
    }
    // The last case left the timer running, so the zero id below is the work of the exit event.
    hub.fire<Event::EventService::Exit>();
    EXPECT_EQ(edit->getBackupHistory().getTimer().getId(), 0u) << "exit stops it";
}

TEST_F(AutoBackup, AMaximumOfZeroDeletesEveryKnownBackup)
{
    edit->getOptions().autoBackupFileMax = 0;
    // Dropping an entry from the backup history also deletes its file, so a maximum of zero
    // empties the disk as well as the list.
    edit->applyHistoryLimits();
    EXPECT_FALSE(std::filesystem::exists(older));
    EXPECT_FALSE(std::filesystem::exists(newer));
    EXPECT_EQ(edit->getBackupHistory().getTimer().getId(), 0u);
}

} // namespace
} // namespace LifeCycleTest
