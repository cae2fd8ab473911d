// A sound file dragged onto the timeline of the real program, as a file
// manager drags it (the X drag-and-drop protocol): the timeline takes the
// WAV file on an empty layer, the drop makes an "音声ファイル" object of it,
// and Ctrl+S writes that object to the project (read back through Python's
// configparser). The keys go through XTest.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"
#include "main/XdndSource.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";
// The shipped style's layer row height.
constexpr int kLayerHeight = 24;

// The number of objects whose first effect is the sound file input, as
// configparser reads the saved project; -1 when it cannot be read.
int soundObjects(const std::filesystem::path& project)
{
    return TestProject::readSavedNumber(project,
                                        "print(sum(1 for s in c.sections() if s.endswith('.0') and c.get(s, "
                                        "'effect.name', fallback='') == '音声ファイル'))",
                                        -1);
}

TEST(SoundDropWindow, AWavFileDraggedOntoTheTimelineBecomesASoundObject)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer keys;
    ASSERT_TRUE(keys.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    // The project's own tone is the one sound object so far.
    ASSERT_EQ(soundObjects(project), 1);
    const std::filesystem::path tone = folder / "tone.wav";
    ASSERT_TRUE(std::filesystem::exists(tone));

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    EditorTest::ShownProject shown;
    ASSERT_TRUE(EditorTest::waitForTimelineObject(editor, x11, kProjectTitle, EditorTest::kStartLimit,
                                                  EditorTest::MainWindowPick::First, shown))
        << "the object never showed in the timeline; editor said:\n"
        << editor.standardError();

    // Onto layer 4, empty, below the square's bar on layer 0 and the tone's
    // on layer 1.
    const auto [ox, oy] = x11.screenOrigin(shown.main);
    const int x = ox + (shown.object.left + shown.object.right) / 2;
    const int y = oy + (shown.object.top + shown.object.bottom) / 2 + 4 * kLayerHeight;
    EditorTest::XdndSource source(x11.get());
    const EditorTest::XdndSource::Outcome outcome = source.drag(shown.main, x, y, {tone}, std::chrono::seconds(30));
    EXPECT_TRUE(outcome.answered) << "the window never answered the drag";
    EXPECT_TRUE(outcome.accepted) << "the timeline refused the sound file";
    EXPECT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.dropped);

    // Saved, the project holds the dropped sound as an object of its own.
    ASSERT_TRUE(EditorTest::giveInputFocus(editor, x11, shown.main));
    EditorTest::press(keys, {"Control_L"}, "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return soundObjects(project) == 2; }))
        << "the saved project holds " << soundObjects(project) << " sound objects; editor said:\n"
        << editor.standardError();

    const auto status = EditorTest::closeEditorWindows(editor, x11, kProjectTitle);
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
}

} // namespace
