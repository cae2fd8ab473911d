// A save killed part way must never cost the user the file they had: for the
// project file, the automatic backup, ini files and palettes, a child process
// writes the new content and is killed before each of its system calls and
// at file sizes spread over the content; afterwards the file is always byte
// for byte the old content or the new one, and it loads.

#include "edit/Project.h"
#include "effect/PaletteDefine.h"
#include "effect/registry/EffectService.h"
#include "system/IniFile.h"

#include "support/InterruptedWrite.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestSupport::interruptWrites;
using TestSupport::Outcome;
using TestSupport::readFile;
using TestSupport::runChild;
using TestSupport::writeFile;

// A project of many objects, each with a figure and the standard drawing;
// value makes the old and new content differ everywhere.
std::string projectText(int objects, int value)
{
    std::ostringstream text;
    text << "[project]\r\nfile=/tmp/large.vop2\r\ndisplay.scene=0\r\n";
    text << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=1920\r\nvideo.height=1080\r\nvideo.rate=30\r\n"
            "video.scale=1\r\naudio.rate=44100\r\n";
    for (int n = 0; n < objects; ++n) {
        const int layer = n % 50;
        const int start = (n / 50) * 40;
        text << "[" << n << "]\r\nlayer=" << layer << "\r\nframe=" << start << "," << start + 20 << "," << start + 39
             << "\r\n";
        text << "[" << n << ".0]\r\neffect.name=図形\r\nサイズ=" << value << "," << value + n % 7
             << ",300,直線移動,0\r\n色=ff0000\r\n";
        text << "[" << n << ".1]\r\neffect.name=標準描画\r\nX=" << value << ".00\r\n透明度=10.00\r\n";
    }
    return text.str();
}

class SaveRecovery : public ::testing::Test {
protected:
    // The projects are loaded in the parent; the child only saves.
    std::string saveOf(Edit::Project& project, const std::string& text, const fs::path& scratch)
    {
        writeFile(scratch, text);
        project.loadIniFile(scratch.wstring());
        project.saveIniFile(scratch.wstring());
        return readFile(scratch);
    }

    void expectProjectLoads(const fs::path& path)
    {
        Edit::Project project;
        EXPECT_NO_THROW(project.loadIniFile(path.wstring())) << path;
    }

    TestSupport::LogCapture log;
    // In memory: every save is synced, which on a disk would make the
    // hundreds of rounds slow.
    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
    Effect::EffectService registry;
};

TEST_F(SaveRecovery, KilledProjectSaveLeavesTheOldOrTheNewProjectWhole)
{
    Edit::Project oldProject;
    Edit::Project newProject;
    const std::string oldBytes = saveOf(oldProject, projectText(1000, 100), folder.path() / "old.vop2");
    saveOf(newProject, projectText(1400, 200), folder.path() / "new.vop2");
    ASSERT_GT(oldBytes.size(), 100000u);

    const fs::path target = folder.path() / "work.vop2";
    const Outcome outcome = interruptWrites(
        target, oldBytes, [&] { newProject.saveIniFile(target.wstring()); }, 300);
    EXPECT_EQ(outcome.old + outcome.written, outcome.rounds);
    EXPECT_GT(outcome.rounds, 300);
    expectProjectLoads(target);
    writeFile(target, oldBytes);
    expectProjectLoads(target);
}

TEST_F(SaveRecovery, KilledBackupLeavesEveryBackupWhole)
{
    // The backups already written stay as they are; the one being written
    // either does not exist yet under its name or is whole.
    Edit::Project project;
    const std::string backupBytes = saveOf(project, projectText(1000, 300), folder.path() / "source.vop2");
    const fs::path backups = folder.path() / "Backup";
    fs::create_directories(backups);
    const fs::path older = backups / "AutoBackup_20261214_101500.vop2";
    writeFile(older, backupBytes);

    const fs::path next = backups / "AutoBackup_20261214_103000.vop2";
    const auto save = [&] { project.saveIniFile(next.wstring()); };
    fs::remove(next);
    const TestSupport::ChildRun whole = runChild(save, TestSupport::KillPoint::never());
    ASSERT_EQ(readFile(next), backupBytes);

    int missing = 0;
    int present = 0;
    for (const TestSupport::KillPoint& point : TestSupport::killPoints(whole.systemCalls, backupBytes.size(), 200)) {
        fs::remove(next);
        runChild(save, point);
        ASSERT_EQ(readFile(older), backupBytes) << point.describe();
        if (!fs::exists(next))
            ++missing;
        else {
            ASSERT_EQ(readFile(next), backupBytes) << point.describe();
            ++present;
        }
    }
    // The first point comes before any system call, the last is a whole save.
    EXPECT_GT(missing, 0);
    EXPECT_GT(present, 0);
    EXPECT_TRUE(fs::exists(next));
    // No other file than a temporary one may look like a backup.
    for (const auto& entry : fs::directory_iterator(backups))
        if (entry.path().extension() == ".vop2")
            expectProjectLoads(entry.path());
}

TEST_F(SaveRecovery, KilledIniSaveLeavesTheOldOrTheNewFile)
{
    System::IniFile oldIni;
    System::IniFile newIni;
    for (int section = 0; section < 200; ++section)
        for (int key = 0; key < 40; ++key) {
            const std::string name = "section." + std::to_string(section);
            oldIni.getValueRef(name, "key" + std::to_string(key)).text = "old value " + std::to_string(key);
            newIni.getValueRef(name, "key" + std::to_string(key)).text = "the new value " + std::to_string(key);
        }
    const fs::path target = folder.path() / "vomira2.ini";
    oldIni.saveFile(target.wstring());
    const std::string oldBytes = readFile(target);

    interruptWrites(
        target, oldBytes, [&] { newIni.saveFile(target.wstring()); }, 300);
    System::IniFile reread;
    EXPECT_TRUE(reread.loadFile(target.wstring()));
    EXPECT_EQ(reread.getSections().size(), 200u);
}

TEST_F(SaveRecovery, KilledPaletteSaveLeavesTheOldOrTheNewPalette)
{
    std::vector<Effect::Palette::Color> oldColors = Effect::Palette::makeDefaultColors();
    std::vector<Effect::Palette::Color> newColors = oldColors;
    for (std::size_t k = 0; k < newColors.size(); ++k) {
        newColors[k].color[1] = static_cast<float>(k) / 63.0f;
        newColors[k].name = L"色" + std::to_wstring(k);
    }
    const fs::path target = folder.path() / "default.palette";
    Effect::PaletteDefine::savePaletteFile(target.wstring(), oldColors);
    const std::string oldBytes = readFile(target);

    interruptWrites(
        target, oldBytes, [&] { Effect::PaletteDefine::savePaletteFile(target.wstring(), newColors); }, 200);
    EXPECT_EQ(Effect::PaletteDefine::loadPaletteFile(target.wstring()).size(), Effect::Palette::kColorCount);
}

} // namespace
