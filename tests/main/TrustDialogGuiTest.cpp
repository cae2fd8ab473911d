// The real program with a plug-in file it does not know yet in its "Plugin"
// folder asks whether to trust it, in its own dialog centred over the main
// window: Enter does not answer it, the close box declines, the editor runs
// on, nothing is stored for the file (read with Python's configparser) and
// the next start asks again. Run under xvfb-run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

constexpr const char* kTrustTitle = "スクリプト・プラグインの追加";

// The trust of the file's section in module.ini as configparser reads it;
// "none" without the file or the section.
std::string storedTrust(const std::filesystem::path& ini)
{
    const std::string command =
        "/usr/bin/python3 -c \"import configparser, os, sys\n"
        "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
        "p = sys.argv[1]\n"
        "if os.path.exists(p): c.read(p, encoding='utf-8')\n"
        "print(c.get('x.vof2', 'trust', fallback='none') if c.has_section('x.vof2') else 'none')\" '" +
        ini.string() + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return "cannot run python3";
    std::string output;
    char chunk[512];
    while (std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe.get()))
        output.append(chunk, count);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::optional<Window> mainWindow(const X11Session& x11)
{
    for (Window window : x11.findWindows(EditorTest::kMainTitle)) {
        if (!x11.isDialog(window))
            return window;
    }
    return std::nullopt;
}

TEST(TrustDialog, AsksAboutANewPluginCentredDeclinesOnCloseAndAsksAgainNextTime)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable());
    TestSupport::TempFolder folder;
    const std::filesystem::path dataHome = folder.makeFolder("xdg");
    const std::filesystem::path data = dataHome / "vomira2";
    std::filesystem::create_directories(data / "Plugin");
    folder.write("xdg/vomira2/Plugin/x.vof2", "");

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        EditorProcess editor(folder.path(), {{"XDG_DATA_HOME", dataHome.string()}});
        ASSERT_TRUE(editor.started());

        Window question = 0;
        ASSERT_TRUE(editor.waitUntil(EditorTest::kStartLimit, [&] {
            const auto found = x11.findWindows(kTrustTitle);
            if (found.empty())
                return false;
            question = found.front();
            return true;
        })) << editor.standardError();
        EXPECT_TRUE(x11.isDialog(question));

        if (start == 0) {
            // Centred over the main window (made, perhaps not shown yet).
            std::optional<Window> main;
            editor.waitUntil(std::chrono::seconds(60), [&] { return (main = mainWindow(x11)).has_value(); });
            const auto [x, y] = x11.screenOrigin(question);
            const auto [width, height] = x11.size(question);
            EXPECT_TRUE(main.has_value());
            if (main) {
                const auto [mainX, mainY] = x11.screenOrigin(*main);
                const auto [mainWidth, mainHeight] = x11.size(*main);
                EXPECT_NEAR(x + width / 2, mainX + mainWidth / 2, 40);
                EXPECT_NEAR(y + height / 2, mainY + mainHeight / 2, 40);
            }

            // Enter, with the pointer over the dialog, leaves it open.
            pointer.moveTo(x + width / 2, y + 10);
            pointer.key("Return", true);
            pointer.key("Return", false);
            pointer.sync();
            const bool closedByEnter =
                editor.waitUntil(std::chrono::seconds(2), [&] { return !x11.isViewable(question); });
            EXPECT_FALSE(closedByEnter);
        }

        // The close box answers no; the editor runs on to its main window,
        // which is then closed.
        x11.requestClose(question);
        bool mainShown = false;
        const auto status = editor.waitForExit(EditorTest::kStartLimit, [&] {
            if (x11.isViewable(question))
                return;
            if (const std::optional<Window> main = mainWindow(x11); main && x11.isViewable(*main) && !mainShown) {
                mainShown = true;
                x11.requestClose(*main);
            }
        });
        ASSERT_TRUE(status) << "the editor did not end\n" << editor.standardError();
        EXPECT_TRUE(mainShown);
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0) << editor.standardError();
        EXPECT_EQ(storedTrust(data / "module.ini"), "none");
    }
}

} // namespace
