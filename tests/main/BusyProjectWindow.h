#pragma once

// The real program started on a project that keeps a frame busy, opened
// from the command line: a script that never ends (a text object holding
// "<?while true do end?>", or a script control running "while true do
// end"), or one object's native work of a minute. The fixture starts the
// editor and waits until the work has begun.
//
// Include it after every other header (it brings Xlib's macros).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace EditorTest {

struct HostileProject {
    const char* name;
    // The objects, in the project file's form.
    const char* objects;
    // Where the failed run is logged.
    const char* failedRunPlace;
};

inline constexpr HostileProject kSpinningText{"Text",
                                              "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=テキスト\r\n"
                                              "テキスト=<?while true do end?>\r\n[0.1]\r\neffect.name=標準描画\r\n",
                                              "Effect::TextInput::expandScript"};
inline constexpr HostileProject kSpinningScriptControl{
    "ScriptControl",
    "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=図形\r\n[0.1]\r\n"
    "effect.name=標準描画\r\n[0.2]\r\neffect.name=スクリプト制御\r\n"
    "スクリプト=while true do end\r\n",
    "Effect::ScriptEdit::filterVideo"};

// A project of one scene of width x height at 30/1 holding the objects, the
// cursor at cursor.
inline std::string sceneProjectText(const std::string& path, int width, int height, int cursor,
                                    const std::string& objects)
{
    return "[project]\r\nfile=" + path +
           "\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" + std::to_string(width) +
           "\r\nvideo.height=" + std::to_string(height) +
           "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\ncursor.frame=" + std::to_string(cursor) +
           "\r\ndisplay.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n" + objects;
}

// A project whose script never ends: 320 x 180, the cursor at frame 15.
inline std::string spinningProjectText(const std::string& path, const char* objects)
{
    return sceneProjectText(path, 320, 180, 15, objects);
}

class BusyProjectWindow : public testing::Test {
protected:
    // Starts the editor with the project file name (in the test's folder)
    // holding text, and the main ini holding ini, where information lines of
    // the log reach the standard error too; waits for the main window titled
    // name, then until busy holds. what names the work busy waits for.
    void startBusy(const std::string& name, const std::string& text, const std::string& ini,
                   const std::function<bool()>& busy, const char* what)
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        project = data.path() / name;
        std::ofstream(project, std::ios::binary) << text;
        std::filesystem::create_directories(appData);
        std::ofstream(appData / "vomira2.ini", std::ios::binary) << "[Logger]\nDebuggerLogLevel=2\n" << ini;
        editor = std::make_unique<EditorProcess>(
            data.path(), std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()}},
            std::vector<std::string>{project.string()});
        ASSERT_TRUE(editor->started());
        main = waitForMainWindowTitled(*editor, x11, name.c_str(), kStartLimit);
        ASSERT_NE(main, 0u) << editor->standardError();
        ASSERT_TRUE(editor->waitUntil(kStartLimit, busy)) << what << " never ran; editor said:\n"
                                                          << editor->standardError();
    }

    // Whether the main ini was written (the render worker's group in it).
    bool mainIniWritten() const
    {
        return readWholeFile(appData / "vomira2.ini").find("[Render.video]") != std::string::npos;
    }

    X11Session x11;
    TestSupport::XTestPointer keys;
    TestSupport::TempFolder data;
    std::filesystem::path project;
    const std::filesystem::path appData = data.path() / "vomira2";
    std::unique_ptr<EditorProcess> editor;
    Window main = 0;
};

// A project whose script never ends, as "hostile.vop2".
class SpinningProjectWindow : public BusyProjectWindow {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer holds a signal back until the thread makes a
        // call it watches, which a loop LuaJIT compiled never makes: the
        // interrupt that leaves such a loop would never arrive.
        GTEST_SKIP() << "the thread sanitizer holds the interrupt back";
#endif
    }

    // Starts the editor on the objects and waits until its preview's frame
    // spins: its object worker has run for two seconds.
    void startSpinning(const char* objects)
    {
        const std::string path = (data.path() / "hostile.vop2").string();
        startBusy(
            "hostile.vop2", spinningProjectText(path, objects), "",
            [&] { return objectWorkerTicks(editor->pid()) >= 200; }, "the script");
    }
};

} // namespace EditorTest
