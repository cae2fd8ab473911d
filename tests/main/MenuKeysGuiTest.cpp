// The Edit and File menus' keys in the real program: Tab focuses the object
// under the cursor and Ctrl+D duplicates it; closing the window with that
// unsaved change asks the discard question, and Escape keeps the window;
// Ctrl+S writes the project to its own file (configparser finds one object
// more), after which closing ends the program with status 0 and no question.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

// The number of object sections (those with a "frame" key) configparser
// reads from the project file; -1 when it cannot be read.
int objectSections(const std::filesystem::path& path)
{
    const std::string command =
        "/usr/bin/python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None, "
        "strict=False); c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); "
        "print(sum(1 for s in c.sections() if c.has_option(s, 'frame')))\" '" +
        path.string() + "' 2>/dev/null";
    int count = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%d", &count) != 1)
            count = -1;
        ::pclose(pipe);
    }
    return count;
}

void press(TestSupport::XTestPointer& keys, std::initializer_list<const char*> held, const char* key)
{
    for (const char* modifier : held)
        keys.key(modifier, true);
    keys.key(key, true);
    keys.key(key, false);
    for (const char* modifier : held)
        keys.key(modifier, false);
    keys.sync();
}

TEST(MenuKeys, DuplicateAskOnCloseSaveAndExit)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer keys;
    ASSERT_TRUE(keys.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path folder = data.path() / "project";
    ASSERT_TRUE(TestProject::make(folder, {}));
    const std::filesystem::path project = TestProject::projectPath(folder);
    const int before = objectSections(project);
    ASSERT_GT(before, 0);

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {project.string()});
    ASSERT_TRUE(editor.started());
    Window main = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(120), [&] {
        for (Window window : x11.findWindows(kProjectTitle))
            if (!x11.isDialog(window) && x11.isViewable(window))
                main = window;
        return main != 0;
    })) << editor.standardError();
    XSetInputFocus(x11.get(), main, RevertToParent, CurrentTime);
    XSync(x11.get(), False);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); }));

    press(keys, {}, "Tab");
    press(keys, {"Control_L"}, "d");

    // The unsaved duplicate: closing asks, Escape keeps the window.
    std::set<Window> before_dialogs;
    for (const auto& window : x11.viewableTopLevels())
        before_dialogs.insert(window.id);
    x11.requestClose(main);
    Window question = 0;
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(60),
                                 [&] {
                                     for (const auto& window : x11.viewableTopLevels())
                                         if (before_dialogs.count(window.id) == 0 && x11.isDialog(window.id))
                                             question = window.id;
                                     return question != 0;
                                 }))
        << "no question on closing; editor said:\n"
        << editor.standardError();
    // Without a window manager the question may not have the keyboard yet.
    XSetInputFocus(x11.get(), question, RevertToParent, CurrentTime);
    XSync(x11.get(), False);
    editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(question); });
    press(keys, {}, "Escape");
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return !x11.isViewable(question); }));
    EXPECT_TRUE(x11.isViewable(main)) << "Escape closed the window";

    // Ctrl+S writes the project to its own file, without a dialog.
    XSetInputFocus(x11.get(), main, RevertToParent, CurrentTime);
    XSync(x11.get(), False);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); }));
    press(keys, {"Control_L"}, "s");
    EXPECT_TRUE(editor.waitUntil(std::chrono::seconds(60), [&] { return objectSections(project) == before + 1; }))
        << "the saved project holds " << objectSections(project) << " objects, not " << before + 1;

    // Saved: the window closes without a question.
    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(60), [&] {
        for (Window window : x11.findWindows(kProjectTitle))
            if (!x11.isDialog(window) && closed.insert(window).second)
                x11.requestClose(window);
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
    EXPECT_EQ(*status, 0);
}

} // namespace
