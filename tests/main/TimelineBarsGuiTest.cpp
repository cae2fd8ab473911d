// The timeline in the real program: opened with the shared test project, it
// shows the square's bar on layer 0 and the tone's bar on layer 1 in the
// shipped style's object colours, on the rows' own background.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/TempFolder.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

// The shipped style: the rows' height, their background "Layer" and the two
// ends of the "ObjectVideo" and "ObjectAudio" gradients.
constexpr int kLayerHeight = 24;
constexpr unsigned long kLayer = 0x262626;
struct Gradient {
    unsigned long first;
    unsigned long last;
    // Whether every channel of rgb lies between the two ends' (inclusive).
    bool holds(unsigned long rgb) const
    {
        for (int shift = 0; shift <= 16; shift += 8) {
            const auto channel = [shift](unsigned long c) { return static_cast<int>((c >> shift) & 0xFF); };
            const int low = std::min(channel(first), channel(last));
            const int high = std::max(channel(first), channel(last));
            if (channel(rgb) < low || channel(rgb) > high)
                return false;
        }
        return true;
    }
};
constexpr Gradient kObjectVideo{0x3d6fa8, 0x2a4f7a};
constexpr Gradient kObjectAudio{0xa8703d, 0x7a502a};

// A bar's top row as found in a snapshot: [x0, x1) on row y.
struct BarTop {
    int x0 = 0;
    int x1 = 0;
    int y = 0;
};

// The tops of bars in the gradient's colours, from the top: runs of at least
// minimum pixels in those colours whose row above holds none of them. A gap
// of up to two pixels (the cursor's line crossing the bar) joins two runs.
std::vector<BarTop> findBarTops(const X11Session::Snapshot& shot, const Gradient& colours, int minimum)
{
    std::vector<BarTop> tops;
    const auto top = [&](int x, int y) { return colours.holds(shot.at(x, y)) && !colours.holds(shot.at(x, y - 1)); };
    for (int y = 1; y < shot.height; ++y) {
        std::vector<BarTop> runs;
        for (int x = 0; x < shot.width;) {
            int end = x;
            while (end < shot.width && top(end, y))
                ++end;
            if (end > x) {
                if (!runs.empty() && x - runs.back().x1 <= 2)
                    runs.back().x1 = end;
                else
                    runs.push_back(BarTop{x, end, y});
            }
            x = std::max(end, x + 1);
        }
        for (const BarTop& run : runs)
            if (run.x1 - run.x0 >= minimum)
                tops.push_back(run);
    }
    return tops;
}

TEST(TimelineWindow, ShowsTheProjectsObjectsAsBarsInTheirColours)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    ASSERT_TRUE(TestProject::make(project, {}));

    EditorProcess editor(data.path(), {{"XDG_DATA_HOME", data.str()}}, {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());

    // Both objects span frames 0 to 59: at the timeline's zoom at least 20
    // pixels. The tone's bar is the only one in the audio colours (the first
    // top from above: its name's glyphs make more below); of the runs in the
    // video colours (the player bar's track is one) the square's spans the
    // same columns.
    std::optional<X11Session::Snapshot> shot;
    std::optional<BarTop> video;
    std::optional<BarTop> audio;
    editor.waitUntil(EditorTest::kStartLimit, [&] {
        Window main = 0;
        for (Window window : x11.findWindows(kProjectTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        shot = x11.snapshot(main);
        if (!shot)
            return false;
        video.reset();
        audio.reset();
        const std::vector<BarTop> audioTops = findBarTops(*shot, kObjectAudio, 20);
        if (audioTops.empty())
            return false;
        audio = audioTops.front();
        for (const BarTop& top : findBarTops(*shot, kObjectVideo, 20))
            if (top.x0 == audio->x0 && top.x1 == audio->x1)
                video = top;
        return video.has_value();
    });
    // VOMIRA_DUMP_SNAPSHOT=file.ppm keeps the last snapshot for a look.
    if (const char* dump = std::getenv("VOMIRA_DUMP_SNAPSHOT"); dump != nullptr && shot) {
        std::ofstream out(dump, std::ios::binary);
        out << "P6\n" << shot->width << " " << shot->height << "\n255\n";
        for (unsigned long rgb : shot->rgb)
            out << static_cast<char>(rgb >> 16) << static_cast<char>(rgb >> 8) << static_cast<char>(rgb);
    }
    ASSERT_TRUE(video) << "no video bar; editor said:\n" << editor.standardError();
    ASSERT_TRUE(audio) << "no audio bar; editor said:\n" << editor.standardError();

    // The tone's row lies right below the square's.
    EXPECT_EQ(audio->y, video->y + kLayerHeight);

    // The top two rows of each bar's right half, clear of the name and the
    // waveform, lie between the gradient's two colours; the rows above the
    // bar (below the row's border line) are the row's background.
    const int middle = (video->x0 + video->x1) / 2;
    for (const auto& [bar, colours, name] :
         {std::tuple{*video, kObjectVideo, "video"}, std::tuple{*audio, kObjectAudio, "audio"}}) {
        // Left to right from the first colour to the last.
        EXPECT_TRUE(TestProject::near(static_cast<std::uint32_t>(shot->at(bar.x0, bar.y)),
                                      static_cast<std::uint32_t>(colours.first), 2))
            << name << std::hex << " " << shot->at(bar.x0, bar.y) << std::dec << " at " << bar.x0 << "," << bar.y
            << " to " << bar.x1;
        EXPECT_TRUE(TestProject::near(static_cast<std::uint32_t>(shot->at(bar.x1 - 1, bar.y)),
                                      static_cast<std::uint32_t>(colours.last), 2))
            << name << std::hex << " " << shot->at(bar.x1 - 1, bar.y);
        for (int x = middle; x < bar.x1; ++x) {
            for (int y = bar.y; y < bar.y + 2; ++y)
                EXPECT_TRUE(colours.holds(shot->at(x, y)))
                    << name << " bar at (" << x << ", " << y << "): " << std::hex << shot->at(x, y);
            for (int y = bar.y - 5; y < bar.y; ++y)
                EXPECT_EQ(shot->at(x, y), kLayer) << name << " row at (" << x << ", " << y << ")";
        }
    }

    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(60), [&] {
        for (Window window : x11.findWindows(kProjectTitle))
            if (closed.insert(window).second)
                x11.requestClose(window);
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
}

} // namespace
