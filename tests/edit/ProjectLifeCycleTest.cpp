// New, open, save and save-as, the command line, the resume file and the
// exception backup: where the user's work is kept or lost.

#include "LifeCycleFixture.h"

#include "dialog/SaveFileDialog.h"
#include "platform/DialogWindow.h"
#include "platform/FileDialog.h"
#include "system/FileName.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>

namespace LifeCycleTest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Compares the two files byte by byte with the cmp tool. It exits with 0 for equal contents, 1 for
// different ones and above 1 on trouble, so a missing file counts as not the same. Each path
// stands in single quotes, which keeps spaces whole; a path that itself holds a single quote would
// break the command.
bool sameFiles(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
    return std::system(command.c_str()) == 0;
}

using ProjectLifeCycle = LifeCycleFixture;

// Two project files with different widths show which one was opened: 111 would mean the first
// argument won, 222 means the last one did. The argument between them ends like a project file but
// begins with a dash.
TEST_F(ProjectLifeCycle, StartUpOpensTheLastProjectOfTheCommandLineAndAdoptsItsPath)
{
    const auto a = at("work/a.vop2");
    const auto b = at("work/b.vop2");
    writeProject(a, wide(a), 111);
    writeProject(b, wide(b), 222);
    edit->setCommandLine({wide(a), L"-x.vop2", wide(b)});
    std::vector<std::int32_t> scenes;
    // The handler must be in place before StartUp fires, because the scene event is expected while
    // the project is being opened.
    hub.add<Event::EventService::CurrentScene>([&](std::int32_t id) { scenes.push_back(id); });

    hub.fire<Event::EventService::StartUp>();

    EXPECT_EQ(edit->getProject().path, wide(b));
    EXPECT_EQ(edit->getCurrentScene()->getFrameWidth(), 222);
    EXPECT_FALSE(undo.isModified());
    EXPECT_EQ(edit->getProjectHistory().getFilePath(0), wide(b));
    EXPECT_THAT(logMessages("Edit::EditService::loadProject"), Contains("load project file : " + b.string()));
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_FALSE(scenes.empty());
}

TEST_F(ProjectLifeCycle, OpeningAMissingFileChangesNothing)
{
    // The unsaved change and the path set by hand below are the state to keep. If the failed open
    // touched the project, the flag, the path or the object would show it.
    const auto object = makeChange();
    edit->getProject().path = L"/kept/own.vop2";

    EXPECT_FALSE(edit->loadProject(wide(at("nowhere.vop2")), true, true));
    // An empty history entry opens nothing either.
    EXPECT_FALSE(edit->loadProject(edit->getProjectHistory().getFilePath(5), true, true));

    // The box names the file it looked for.
    EXPECT_THAT(boxTexts(), ElementsAre("指定のファイルが存在しません\n\n" + at("nowhere.vop2").string(),
                                        "指定のファイルが存在しません\n\n"));
    EXPECT_TRUE(undo.isModified());
    EXPECT_EQ(edit->getProject().path, L"/kept/own.vop2");
    EXPECT_EQ(object->layerIndex, 0);
    // A path that could not be opened must not enter the history.
    EXPECT_EQ(edit->getProjectHistory().size(), 0u);
}

// These files exist but cannot be read as a project. Unlike a file with a bad value inside a known
// section, which loadProject accepts and then reports, they are turned away with false.
TEST_F(ProjectLifeCycle, AFileThatIsNoProjectIsRefusedAndTheOpenProjectStays)
{
    const struct {
        const char* name;
        // A std::string with a given length, since some cases hold zero bytes at which a plain C
        // string would end.
        std::string bytes;
    } cases[] = {
        {"note.vop2", "note\nline 2\n"},
        {"empty.vop2", ""},
        {"noise.vop2", std::string("\x00\xff\x13[\x80\xfe=\x01\n\x9c]", 12)},
        {"picture.vop2", std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01", 20)},
        // Sections of a project file, but not the two every one has.
        {"layers.vop2", "[layer.0]\r\nlayer=1\r\n[scene.1]\r\nscene=1\r\n"},
    };
    // One change serves all cases, so a case that damaged the project would also make the
    // following ones fail.
    const auto object = makeChange();
    edit->getProject().path = L"/kept/own.vop2";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = at(std::string("work/") + c.name);
        std::ofstream(file, std::ios::binary) << c.bytes;
        // Boxes pile up in the fixture; clearing them lets the check below demand exactly one box
        // for this case.
        boxes.clear();

        // Refused before the discard question: nothing is given up for it.
        EXPECT_FALSE(edit->loadProject(wide(file), true, true));

        EXPECT_THAT(boxTexts(), ElementsAre("プロジェクトの読み込みに失敗しました\n\n" + file.string()));
        EXPECT_EQ(edit->getProject().path, L"/kept/own.vop2");
        EXPECT_EQ(object->layerIndex, 0);
        EXPECT_TRUE(undo.isModified());
        EXPECT_EQ(edit->getProjectHistory().size(), 0u);
        // A refused file must be left as it was, down to the byte.
        EXPECT_EQ(readBytes(file), c.bytes);
    }
}

// Counterpart of the refusal test: either section is enough for the file to count as a project.
// With scene.0 the width comes from the file, 800; with a bare project section nothing gives a
// width and the scene has 1920.
TEST_F(ProjectLifeCycle, AFileWithOnlyOneOfTheSectionsEveryProjectHasStillOpens)
{
    const struct {
        const char* name;
        const char* text;
        std::int32_t width;
    } cases[] = {
        {"scene.vop2",
         "[scene.0]\r\nscene=0\r\nvideo.width=800\r\nvideo.height=450\r\nvideo.rate=30\r\nvideo.scale=1\r\n", 800},
        {"project.vop2", "[project]\r\n", 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = at(std::string("work/") + c.name);
        std::ofstream(file, std::ios::binary) << c.text;
        EXPECT_TRUE(edit->loadProject(wide(file), false, true));
        EXPECT_EQ(edit->getProject().path, wide(file));
        EXPECT_EQ(edit->getCurrentScene()->getFrameWidth(), c.width);
    }
    // Errors met while reading are posted and reach the boxes here. Without this call, an empty
    // list would not prove that the files were read without complaint.
    showPostedErrors();
    EXPECT_THAT(boxes, IsEmpty());
}

TEST_F(ProjectLifeCycle, DiscardingUnsavedWorkAsksAndCancelKeepsIt)
{
    const auto file = at("work/p.vop2");
    writeProject(file, wide(file));
    const auto object = makeChange();
    // The fixture's message box gives back this value, so it has to be set before the call that
    // asks.
    answer = Platform::MessageBox::kAnswerCancel;

    EXPECT_FALSE(edit->loadProject(wide(file), true, true));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "現在の編集データは破棄されますがよろしいですか？");
    EXPECT_EQ(boxes[0].title, "Vomira Skorva2");
    // The buttons and the icon lie in the low byte of the style. The mask leaves out any flags set
    // above it, which this test does not care about.
    EXPECT_EQ(boxes[0].style & 0xFFu, Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
    EXPECT_EQ(object->layerIndex, 0);
    EXPECT_TRUE(undo.isModified());

    // The same call with OK goes through. Width 640 is what writeProject stored when given no
    // width, so it shows that the file really replaced the changed project.
    answer = Platform::MessageBox::kAnswerOk;
    EXPECT_TRUE(edit->loadProject(wide(file), true, true));
    EXPECT_FALSE(undo.isModified());
    EXPECT_EQ(edit->getCurrentScene()->getFrameWidth(), 640);
}

TEST_F(ProjectLifeCycle, TheResumeFileKeepsTheProjectsOwnPath)
{
    const auto own = at("work/own.vop2");
    const auto resume = environment.data / "resume.vop2";
    // The file lies at the resume path but names work/own.vop2 as its project. The stored name
    // must win over the place it was read from, the reverse of an ordinary open with path
    // adoption.
    writeProject(resume, wide(own), 333);
    edit->getOptions().editResume = 1;

    edit->resumeProject();

    EXPECT_EQ(edit->getProject().path, wide(own));
    EXPECT_EQ(edit->getCurrentScene()->getFrameWidth(), 333);
    // Save goes to the project's own file, not to the resume file.
    const std::string resumeBefore = readBytes(resume);
    // This test has not written own.vop2 itself, so its existence after the save proves where the
    // save went, and the unchanged bytes of the resume file prove where it did not.
    EXPECT_TRUE(edit->saveProjectOverwrite());
    EXPECT_TRUE(std::filesystem::exists(own));
    EXPECT_EQ(readBytes(resume), resumeBefore);
    EXPECT_THAT(boxes, IsEmpty());
}

// One pair of places for a project file. Both folders are relative to the fixture's root, and
// repairs tells whether the question box and a changed item path are expected.
struct MoveCase {
    const char* name;
    std::string storedFolder; // where the project was saved (relative)
    std::string openedFolder; // where it is opened from
    bool repairs;
};

class ProjectMoves : public LifeCycleFixture, public ::testing::WithParamInterface<MoveCase> {};

// For OtherFolder the project says it was saved as old/p.vop2 but lies in new/p.vop2. The item
// old/image.png must then become new/image.png. When the places match, the item path stays as
// written.
TEST_P(ProjectMoves, RepairItemFilePathsOnlyWhenTheProjectMoved)
{
    const auto stored = at(GetParam().storedFolder + "/p.vop2");
    const auto opened = at(GetParam().openedFolder + "/p.vop2");
    // The image is never created, so the item points to a file that is missing before and after
    // the repair.
    const std::wstring item = wide(at(GetParam().storedFolder + "/image.png"));
    {
        // Builds the moved file without moving anything: path holds the stored place, while
        // saveIniFile writes to the opened one. The file thus names a different place than the one
        // it lies in. The block ends the helper project before the edit service loads the file.
        Edit::Project project;
        project.path = wide(stored);
        auto object = project.getOrCreateScene(0)->createObjectByEffect(kFileInput, 0, 0, 9);
        // The cast to a reference throws if the first effect is not a FileInput, so a wrong effect
        // fails the test instead of going unnoticed.
        dynamic_cast<FileInput&>(*object->effects[0]).file.setFilePath(item);
        project.getScene(0)->rebuildLayers();
        std::filesystem::create_directories(opened.parent_path());
        project.saveIniFile(wide(opened));
    }

    ASSERT_TRUE(edit->loadProject(wide(opened), false, true));

    auto& input = dynamic_cast<FileInput&>(*edit->getCurrentScene()->getObjectAt(0, 0)->effects[0]);
    const std::wstring expected = GetParam().repairs ? wide(at(GetParam().openedFolder + "/image.png")) : item;
    EXPECT_EQ(input.file.path, expected);
    // The repair is asked about in one box, and the fixture's preset answer accepts it. Without a
    // move there is no question at all.
    EXPECT_EQ(boxes.size(), GetParam().repairs ? 1u : 0u);
    // The adopted path is the place it was opened from in all cases, also where that differs from
    // the stored one just in letter case.
    EXPECT_EQ(edit->getProject().path, wide(opened));
}

// The lambda turns the name field into the test's suffix. GoogleTest needs these names to be
// unique and made of letters and digits, so a new case must not use spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Places, ProjectMoves,
                         ::testing::Values(MoveCase{"SamePlace", "old", "old", false},
                                           MoveCase{"OtherFolder", "old", "new", true},
                                           // The same place written in another case is no move.
                                           MoveCase{"OnlyCaseDiffers", "Old", "old", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder the project was saved in is replaced where the item's path
// begins with it, and nowhere else: "/" of a project saved at the root, or a
// folder name that comes again further down, belongs to the rest of the path.
TEST_F(ProjectLifeCycle, AMovedProjectRepairsOnlyTheLeadingFolderOfItsItemPaths)
{
    // In the second case the stored folder is /a/p/. Cut from the front of /a/p/clips/a/p/x.png it
    // leaves clips/a/p/x.png; replacing each place where it occurs would also hit the inner /a/p/.
    // In the first case the folder is a single slash, which comes again between all later parts of
    // the path.
    const struct {
        const char* what;
        std::wstring stored; // the "file" the project was saved with
        std::wstring item;   // a file that is not there
        std::wstring rest;   // what follows the new folder after the repair
    } cases[] = {
        {"saved at the root", L"/x.vop2", L"/media/clips/gone.png", L"media/clips/gone.png"},
        {"folder name repeated", L"/a/p/x.vop2", L"/a/p/clips/a/p/x.png", L"clips/a/p/x.png"},
        // The leading folder is found without regard to case, the rest kept
        // as written.
        {"leading folder in other case", L"/A/P/x.vop2", L"/a/p/clips/A/P/x.png", L"clips/A/P/x.png"},
    };
    const auto moved = at("work/moved/p.vop2");
    // Ends in a slash because the rest fields have no leading one; the expected path is simply the
    // two joined.
    const std::wstring newFolder = wide(moved.parent_path()) + L"/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Edit::Project project;
            project.path = c.stored;
            auto object = project.getOrCreateScene(0)->createObjectByEffect(kFileInput, 0, 0, 9);
            dynamic_cast<FileInput&>(*object->effects[0]).file.setFilePath(c.item);
            project.getScene(0)->rebuildLayers();
            std::filesystem::create_directories(moved.parent_path());
            // Each case overwrites the file that the previous round saved, so the stored name and
            // the item are always those of the current case.
            project.saveIniFile(wide(moved));
        }
        boxes.clear();

        ASSERT_TRUE(edit->loadProject(wide(moved), false, true));

        ASSERT_EQ(boxes.size(), 1u) << "asked once";
        auto& input = dynamic_cast<FileInput&>(*edit->getCurrentScene()->getObjectAt(0, 0)->effects[0]);
        EXPECT_EQ(input.file.path, newFolder + c.rest);
        // Save writes the repaired path into the project's new file.
        EXPECT_TRUE(edit->saveProjectOverwrite());
        // The search text includes the line ends on both sides, so a whole line has to match. The
        // project's own file line ends in p.vop2 and cannot be mistaken for the item's.
        EXPECT_THAT(readBytes(moved), HasSubstr("\r\nfile=" + System::toUtf8String(newFolder + c.rest) + "\r\n"));
    }
}

// A file can be recognised as a project and still fail while its contents are read. Keeping its
// path then would let the next save write the half-read project over the original.
TEST_F(ProjectLifeCycle, AFailedReadKeepsNoPathSoSaveAsksAndTheOriginalStays)
{
    const auto original = at("work/broken.vop2");
    std::filesystem::create_directories(original.parent_path());
    {
        std::ofstream out(original, std::ios::binary);
        // The project section gets the file past the first check, and layer=x, which is no number,
        // makes the reading fail later. The file line names the original itself, so a path taken
        // from there would be just as harmful as the adopted one.
        out << "[project]\r\nfile=" << original.string() << "\r\ndisplay.scene=0\r\n[layer.0]\r\nlayer=x\r\n";
    }
    const auto copy = at("copy.vop2");
    std::filesystem::copy_file(original, copy);
    std::vector<std::wstring> asked;
    // Records the name offered and answers as if the user cancelled, so the save must end without
    // writing.
    edit->setSaveFileDialog([&](const std::wstring& initial, std::wstring&) {
        asked.push_back(initial);
        return false;
    });

    // The result is true even though reading failed: the open was carried out, and the error
    // arrives separately as a posted message.
    EXPECT_TRUE(edit->loadProject(wide(original), false, true));
    showPostedErrors();

    EXPECT_THAT(boxTexts(), ElementsAre("プロジェクトの読み込みに失敗しました"));
    EXPECT_EQ(edit->getProject().path, L"");
    EXPECT_EQ(edit->getProjectHistory().size(), 0u);
    EXPECT_FALSE(edit->saveProjectOverwrite());
    // One request with an empty name shows that the save found no path and had to ask.
    EXPECT_THAT(asked, ElementsAre(L""));
    EXPECT_TRUE(sameFiles(original, copy));

    // The same without adopting the path: the stored name is dropped too.
    EXPECT_TRUE(edit->loadProject(wide(original), false, false));
    EXPECT_EQ(edit->getProject().path, L"");
    EXPECT_TRUE(sameFiles(original, copy));
}

TEST_F(ProjectLifeCycle, TheModifiedFlagFollowsSavesButNotBackups)
{
    const auto file = at("work/p.vop2");
    // Stands in for a user who picks the file and confirms.
    edit->setSaveFileDialog([&](const std::wstring&, std::wstring& chosen) {
        chosen = wide(file);
        return true;
    });
    EXPECT_FALSE(undo.isModified());
    makeChange();
    EXPECT_TRUE(undo.isModified());

    // Save without a name asks for one; the project takes it.
    EXPECT_TRUE(edit->saveProjectOverwrite());
    EXPECT_FALSE(undo.isModified());
    EXPECT_EQ(edit->getProject().path, wide(file));
    EXPECT_EQ(edit->getProjectHistory().getFilePath(0), wide(file));
    EXPECT_THAT(readBytes(file), HasSubstr("file=" + file.string() + "\r\n"));

    // The save has cleared the flag, so a new change is needed to see whether the backup leaves it
    // set.
    makeChange();
    edit->getBackupHistory().autoBackupProject();
    EXPECT_TRUE(undo.isModified()) << "a backup is no save of the project";
    answer = Platform::MessageBox::kAnswerCancel;
    // Cancel makes confirmDiscardProject return false. The single box in the check below also
    // shows that neither the save nor the backup before it opened one.
    EXPECT_FALSE(edit->confirmDiscardProject());
    EXPECT_THAT(boxTexts(), ElementsAre("現在の編集データは破棄されますがよろしいですか？"));

    // A new project starts clean.
    answer = Platform::MessageBox::kAnswerOk;
    // Accepts the proposed scene values unchanged.
    edit->setDialogs([](const std::wstring&, Edit::EditService::SceneValues&) { return true; });
    EXPECT_TRUE(edit->createProject());
    EXPECT_FALSE(undo.isModified());
    // The name of the saved project must not carry over, or the first save of the new project
    // would overwrite the old file.
    EXPECT_EQ(edit->getProject().path, L"");
}

// Chooses what blocks the save. With both flags false the folder itself is made read-only.
struct UnwritableCase {
    const char* name;
    bool folderInTheWay; // a folder stands where the file should go
    bool readOnlyFile;   // the file is there, in a folder open to writing, with mode 0444
};

class SaveFailures : public LifeCycleFixture, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(SaveFailures, ReturnFalseReportAndKeepTheFlag)
{
    const auto folder = environment.root.makeFolder("locked");
    const auto target = folder / "p.vop2";
    // Gives the folder its rights back when the test ends, also when it leaves early through the
    // skip, so that the fixture's folder can be removed afterwards.
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }
    } restore{folder};
    const std::string old = "[project]\r\nfile=old\r\n";
    if (GetParam().folderInTheWay) {
        std::filesystem::create_directory(target);
    } else if (GetParam().readOnlyFile) {
        // Refused for every user, root included: the file has no write bit.
        std::ofstream(target, std::ios::binary) << old;
        std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    } else {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        // Permission bits do not hold back every user, root for one. The case is tried out first
        // and skipped where it could not fail.
        if (!refusesWrites(folder))
            GTEST_SKIP() << "this user may write into read-only folders";
    }
    makeChange();
    // With a path set, the overwriting save goes straight to the target instead of asking for a
    // name.
    edit->getProject().path = wide(target);

    EXPECT_FALSE(edit->saveProjectOverwrite());
    showPostedErrors();

    // One report per failed save, whatever the cause. The flag stays set because the work is still
    // nowhere on disk, and the history takes no entry for a file that was not written.
    EXPECT_THAT(boxTexts(), ElementsAre("プロジェクトの保存に失敗しました"));
    EXPECT_TRUE(undo.isModified());
    EXPECT_EQ(edit->getProjectHistory().size(), 0u);
    // A folder in the way must survive the attempt, and in the other cases none may have appeared.
    EXPECT_EQ(std::filesystem::is_directory(target), GetParam().folderInTheWay);
    if (GetParam().readOnlyFile) {
        EXPECT_EQ(readBytes(target), old);
        EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms::owner_read |
                                                                     std::filesystem::perms::group_read |
                                                                     std::filesystem::perms::others_read);
        // The folder held p.vop2 alone, so a count of 1 means that the failed save cleaned up
        // after itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
            << "a temporary file was left";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveFailures,
                         ::testing::Values(UnwritableCase{"ReadOnlyFolder", false, false},
                                           UnwritableCase{"FolderInTheWay", true, false},
                                           UnwritableCase{"ReadOnlyFile", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectLifeCycle, SaveAsTakesTheChosenPathAndCancelChangesNothing)
{
    const auto file = at("work/chosen.vop2");
    bool accept = false;
    // Fills in the path even when it returns false. This shows that a cancelled dialog's text is
    // ignored and the return value alone decides.
    edit->setSaveFileDialog([&](const std::wstring&, std::wstring& chosen) {
        chosen = wide(file);
        return accept;
    });
    makeChange();
    EXPECT_FALSE(edit->saveProjectAs());
    EXPECT_EQ(edit->getProject().path, L"");
    EXPECT_TRUE(undo.isModified());

    accept = true;
    EXPECT_TRUE(edit->saveProjectAs());
    EXPECT_EQ(edit->getProject().path, wide(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(undo.isModified());
}

TEST_F(ProjectLifeCycle, SaveAsInTheSaveDialogWritesTheChosenProjectFile)
{
    // The dialog installed at start-up, answered through its test hook.
    edit->setSaveFileDialog(&Dialog::saveProjectFileDialog);
    const auto folder = at("work");
    std::filesystem::create_directories(folder);
    std::vector<std::wstring> startNames;
    std::vector<std::int32_t> startPairs;
    std::wstring startFolder;
    // Runs for both dialogs of this test and notes their state before changing it. The first is
    // given a name and accepted; the second is left unanswered, which counts as cancelled.
    Platform::FileDialog::setTestHook([&](Platform::FileDialog& dialog) {
        startNames.push_back(dialog.getFileName());
        startPairs.push_back(dialog.selectedFilter());
        startFolder = dialog.getFolder();
        if (startNames.size() == 1) {
            dialog.setFileName(wide(folder / "saved")); // no extension typed
            dialog.accept();
        }
    });
    makeChange();
    ASSERT_TRUE(edit->saveProjectAs());
    const auto file = folder / "saved.vop2";
    EXPECT_EQ(edit->getProject().path, wide(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(undo.isModified());

    // The next save as starts from the project's file, on the project pair;
    // cancelled, it changes nothing.
    EXPECT_FALSE(edit->saveProjectAs());
    // The hook refers to local variables of this test, so it has to be removed before they go
    // away.
    Platform::FileDialog::setTestHook({});
    // The first dialog starts without a name, since the project had none. The second offers the
    // file name without its folder, which the dialog holds separately; startFolder keeps the value
    // of the last dialog.
    EXPECT_THAT(startNames, ElementsAre(L"", L"saved.vop2"));
    EXPECT_THAT(startPairs, ElementsAre(1, 1));
    EXPECT_EQ(startFolder, wide(folder));
    EXPECT_EQ(edit->getProject().path, wide(file));
}

TEST_F(ProjectLifeCycle, MoveToATimeWithoutAHandlerAsksTheLengthDialog)
{
    makeChange();
    std::wstring title;
    Platform::DialogWindow::setTestHook([&](Platform::DialogWindow& dialog) {
        title = dialog.getTitle();
        // The controls are searched by class name because the test has no handles for them. The
        // order matters: the second edit field is the one that takes the 5.
        std::vector<Platform::WidgetHandle> edits;
        for (const auto& control : dialog.controls()) {
            if (control.className == L"Edit")
                edits.push_back(control.widget);
        }
        // A failed ASSERT here leaves the hook and not the whole test, but it still keeps edits[1]
        // from being read out of range.
        ASSERT_EQ(edits.size(), 2u);
        Platform::DialogWindow::setText(edits[1], L"5");
        // Sends Enter (0x0D) to the field, which confirms the dialog as a user would.
        dialog.sendKey(edits[1], 0x0D, L"\r");
    });
    edit->showMoveFrameDialog();
    Platform::DialogWindow::setTestHook({});
    EXPECT_EQ(title, L"指定時間に移動");
    // The 5 typed into the second field arrives as frame 5.
    EXPECT_EQ(edit->getCurrentScene()->cursorFrame, 5);
}

TEST_F(ProjectLifeCycle, CancellingNewProjectKeepsTheProjectAndItsFlag)
{
    std::vector<Edit::EditService::SceneValues> proposals;
    bool accept = false;
    // Saves the proposal before overwriting it, and writes new values even when it cancels. If
    // createProject used them despite the cancel, the checks on the old project would fail.
    edit->setDialogs([&](const std::wstring& title, Edit::EditService::SceneValues& values) {
        EXPECT_EQ(title, L"プロジェクトを新規作成");
        proposals.push_back(values);
        // A rate of 24000 with a scale of 1001 is about 23.976 frames per second. The values
        // differ from the proposed 1920 and 44100, so the later checks cannot pass on leftovers.
        values = {L"", 1280, 720, 24000, 1001, 48000};
        return accept;
    });
    const auto object = makeChange();
    edit->getProject().path = L"/kept/own.vop2";

    EXPECT_FALSE(edit->createProject());
    EXPECT_TRUE(undo.isModified());
    EXPECT_EQ(object->layerIndex, 0);
    EXPECT_EQ(edit->getProject().path, L"/kept/own.vop2");
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0].width, 1920);
    EXPECT_EQ(proposals[0].audioRate, 44100);

    accept = true;
    // Drops the messages of the cancelled attempt, so the exact list below belongs to the accepted
    // one.
    log.clear();
    edit->getClipboard().pushCopy(*object);
    EXPECT_TRUE(edit->createProject());
    EXPECT_TRUE(edit->getClipboard().empty()) << "the copies belong to the project that went";
    EXPECT_THAT(logMessages("Edit::EditService::createProject"),
                ElementsAre("create project file", "set current scnene [Root](0)"));
    const auto& scene = *edit->getCurrentScene();
    EXPECT_EQ(scene.getFrameWidth(), 1280);
    EXPECT_EQ(scene.getFrameHeight(), 720);
    EXPECT_EQ(scene.getVideoRate(), 24000);
    EXPECT_EQ(scene.getVideoScale(), 1001);
    EXPECT_EQ(scene.audioRate, 48000);
    EXPECT_EQ(edit->getProject().path, L"");
    EXPECT_EQ(edit->getCurrentScene()->getObjectAt(0, 0), nullptr);
    // The accepted values go into the settings as well as into the scene.
    EXPECT_EQ(setting.projectWidth, 1280);
    EXPECT_EQ(setting.projectHeight, 720);
    EXPECT_EQ(setting.projectVideoRate, 24000);
    EXPECT_EQ(setting.projectVideoScale, 1001);
    EXPECT_EQ(setting.projectAudioRate, 48000);
    EXPECT_NE(edit->getBackupHistory().getTimer().getId(), 0u) << "a new project restarts the backup timer";
}

TEST_F(ProjectLifeCycle, TheResumeFileIsWrittenAtExitOnlyWhenAskedFor)
{
    const auto resume = environment.data / "resume.vop2";
    edit->getProject().path = L"/somewhere/own.vop2";
    makeChange();

    // The option is tested off and then on with the same project, so it alone accounts for the
    // file appearing.
    edit->getOptions().editResume = 0;
    hub.fire<Event::EventService::Exit>();
    EXPECT_FALSE(std::filesystem::exists(resume));

    edit->getOptions().editResume = 1;
    hub.fire<Event::EventService::Exit>();
    // The copy stores the project's own path, which is what lets resumeProject give that path back
    // later.
    EXPECT_THAT(readBytes(resume), HasSubstr("file=/somewhere/own.vop2\r\n"));
    // Writing the resume file clears the flag, unlike an automatic backup, which leaves it set.
    EXPECT_FALSE(undo.isModified());
    // The history names the project's own file, not the resume copy.
    EXPECT_EQ(edit->getProjectHistory().getFilePath(0), L"/somewhere/own.vop2");
}

TEST_F(ProjectLifeCycle, AnApplicationExceptionBacksUpAndLeavesNoResumeFile)
{
    const auto resume = environment.data / "resume.vop2";
    // A resume file from before must exist, otherwise its absence at the end would not show that
    // it was removed.
    writeProject(resume, L"/old/own.vop2");
    // A fixed time makes the backup's name predictable. Each part is padded with zeros, the
    // milliseconds to three digits, so 7:08:09 and 10 ms give 07-08-09-010.
    edit->setClock([] { return System::LocalTime{2026, 3, 5, 7, 8, 9, 10}; });
    edit->getOptions().editResume = 1;
    edit->applyHistoryLimits();
    // The timer has to be running first; only then does the id of 0 after the exception mean that
    // it was stopped.
    ASSERT_NE(edit->getBackupHistory().getTimer().getId(), 0u);
    makeChange();

    edit->applicationException(std::runtime_error("描画に失敗"));

    const auto backup = backupFolder / "ExceptionBackup_2026-03-05_07-08-09-010.vop2";
    EXPECT_TRUE(std::filesystem::exists(backup));
    EXPECT_THAT(logMessages("Edit::EditService::applicationException"),
                ElementsAre("exception backup : " + backup.string()));
    EXPECT_THAT(
        logMessages("Dialog::showException"),
        ElementsAre(
            "show exception dialog.\n描画に失敗\n\nプロジェクトをバックアップしてアプリケーションを終了します"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Vomira Skorva2 [2.0beta14] : Application Exception");
    EXPECT_THAT(boxes[0].text, EndsWith("\n\nプロジェクトをバックアップしてアプリケーションを終了します"));
    EXPECT_FALSE(std::filesystem::exists(resume));
    EXPECT_EQ(edit->getBackupHistory().getTimer().getId(), 0u);

    // The resume option is still on, and a normal exit would write the file. After an application
    // exception the exit must not bring it back.
    hub.fire<Event::EventService::Exit>();
    EXPECT_FALSE(std::filesystem::exists(resume));
}

} // namespace
} // namespace LifeCycleTest
