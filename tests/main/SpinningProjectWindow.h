#pragma once

// The real program with a project whose script never ends, opened from the
// command line: a text object holding "<?while true do end?>", or a script
// control running "while true do end". The fixture starts the editor on one
// and waits until the preview's frame spins on the object worker.
//
// Include it after every other header (it brings Xlib's macros).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// 320 x 180 at 30/1 holding the objects.
inline std::string spinningProjectText(const std::string& path, const char* objects)
{
    return "[project]\r\nfile=" + path +
           "\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=320\r\nvideo.height=180\r\n"
           "video.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\ncursor.frame=15\r\ndisplay.frame=0\r\n"
           "display.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n" +
           objects;
}

class SpinningProjectWindow : public testing::Test {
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

    // Starts the editor with "hostile.vop2" holding the objects and waits
    // until its preview's frame spins: its object worker has run for two
    // seconds. Information lines of the log reach the standard error.
    void startSpinning(const char* objects)
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(keys.usable()) << "no XTest extension";
        std::ofstream(project, std::ios::binary) << spinningProjectText(project.string(), objects);
        std::filesystem::create_directories(appData);
        std::ofstream(appData / "vomira2.ini", std::ios::binary) << "[Logger]\nDebuggerLogLevel=2\n";
        editor = std::make_unique<EditorProcess>(
            data.path(), std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", data.str()}},
            std::vector<std::string>{project.string()});
        ASSERT_TRUE(editor->started());
        main = waitForMainWindowTitled(*editor, x11, "hostile.vop2", kStartLimit);
        ASSERT_NE(main, 0u) << editor->standardError();
        ASSERT_TRUE(editor->waitUntil(kStartLimit, [&] { return objectWorkerTicks(editor->pid()) >= 200; }))
            << "the script never ran; editor said:\n"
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
    const std::filesystem::path project = data.path() / "hostile.vop2";
    const std::filesystem::path appData = data.path() / "vomira2";
    std::unique_ptr<EditorProcess> editor;
    Window main = 0;
};

} // namespace EditorTest
