// The player bar in the real program: a click on its play button plays the
// shared test project with sound. SDL's disk audio driver writes what the
// output plays to a file, which numpy reads back: the project's 1 kHz tone
// at the level of its WAV file (volume 100).
//
// The disk driver asks for sound at the pace of a real device. On a busy
// machine the editor may not keep up: what it has not handed over plays as
// silence, and after an underrun its sound starts again a second later.
// Those silent stretches are the device's, not the editor's: the test
// judges the samples the editor handed over, with the silence taken out.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "support/TempFolder.h"
#include "support/XTestPointer.h"

#include "main/TestProject.h"
// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

const char* const kProjectTitle = "project.vop2";

// The dominant frequency of the sound the editor handed to the device and
// its RMS against the WAV's in dB, from numpy; nullopt until the file holds
// a fifth of a second of it. Silence is every run of 16 or more samples
// under 1e-4 (the tone, at 0.25, never has two such samples in a row);
// the first 2400 handed samples are skipped, and at most half a second is
// judged, zero-padded so that the spectrum's bins are 0.37 Hz apart.
std::optional<std::pair<double, double>> analyse(const std::filesystem::path& raw, const std::filesystem::path& wav)
{
    // SDL makes the file when the output opens.
    if (!std::filesystem::exists(raw))
        return std::nullopt;
    const std::string command =
        "/usr/bin/python3 -c \"import sys, wave, numpy as np\n"
        "x = np.fromfile(sys.argv[1], dtype='<f4')\n"
        "x = x[: len(x) // 2 * 2].reshape(-1, 2)[:, 0]\n"
        "quiet = np.abs(x) < 1e-4\n"
        "edges = np.diff(np.concatenate(([0], quiet.astype(np.int8), [0])))\n"
        "keep = np.ones(len(x), bool)\n"
        "for b, e in zip(np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]):\n"
        "    if e - b >= 16: keep[b:e] = False\n"
        "seg = x[keep][2400 : 2400 + 24000]\n"
        "if len(seg) < 9600: print('none'); sys.exit()\n"
        "w = wave.open(sys.argv[2]); n = w.getnchannels()\n"
        "a = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float)[::n] / 32768\n"
        "f = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 1 << 17))\n"
        "rms = lambda v: np.sqrt(np.mean(np.square(v)))\n"
        "print(np.argmax(f) * 48000.0 / (1 << 17), 20 * np.log10(rms(seg) / rms(a)))\" '" +
        raw.string() + "' '" + wav.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    double frequency = 0.0;
    double decibels = 0.0;
    const int read = std::fscanf(pipe, "%lf %lf", &frequency, &decibels);
    ::pclose(pipe);
    if (read != 2)
        return std::nullopt;
    return std::make_pair(frequency, decibels);
}

TEST(PlayerBarWindow, PlayButtonPlaysThePictureAndTheTone)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::XTestPointer pointer;
    ASSERT_TRUE(pointer.usable()) << "no XTest extension";
    TestSupport::TempFolder data;
    const std::filesystem::path project = data.path() / "project";
    ASSERT_TRUE(TestProject::make(project, {15}));
    const TestProject::Picture frame15 = TestProject::readFrame(project, 15);
    ASSERT_EQ(frame15.width, TestProject::kWidth);

    std::filesystem::create_directories(data.path() / "vomira2");
    // Unscaled layout (the virtual screen reports 100 dpi): one window pixel per frame pixel.
    std::ofstream(data.path() / "vomira2" / "vomira2.ini")
        << "[Window.preview]\nDisplayZoom=100\n[Direct3D]\nHighDpiMode=0\n";
    const std::filesystem::path audio = data.path() / "played.raw";

    EditorProcess editor(data.path(),
                         {{"XDG_DATA_HOME", data.str()},
                          {"SDL_AUDIODRIVER", std::string("disk")},
                          {"SDL_DISKAUDIOFILE", audio.string()}},
                         {TestProject::projectPath(project).string()});
    ASSERT_TRUE(editor.started());

    Window main = 0;
    std::pair<int, int> at{-1, -1};
    std::optional<X11Session::Snapshot> before;
    editor.waitUntil(EditorTest::kStartLimit, [&] {
        main = 0;
        for (Window window : x11.findWindows(kProjectTitle))
            if (!x11.isDialog(window))
                main = window;
        if (main == 0)
            return false;
        before = x11.snapshot(main);
        if (!before)
            return false;
        at = TestProject::find(before->rgb, before->width, before->height, frame15, 2);
        return at.first >= 0;
    });
    ASSERT_GE(at.first, 0) << "frame 15 never showed; editor said:\n" << editor.standardError();

    const std::optional<EditorTest::PlayerBar> bar =
        EditorTest::findPlayerBar(*before, at, TestProject::kWidth, TestProject::kHeight);
    ASSERT_TRUE(bar) << "no level meter right of the picture";

    // No window manager activates the window here, and the click that
    // activates it goes no further: the first click goes into the footer,
    // where it does nothing else either way.
    const auto [ox, oy] = x11.screenOrigin(main);
    pointer.moveTo(ox + before->width / 2, oy + before->height - 12);
    pointer.button(1, true);
    pointer.button(1, false);
    ASSERT_TRUE(editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); }))
        << "the window did not take the focus";
    pointer.moveTo(ox + bar->playX, oy + bar->playY);
    pointer.sync();
    pointer.button(1, true);
    pointer.button(1, false);
    pointer.sync();

    // The bar left of its buttons (counter and track bar) changes, and the
    // picture no longer is frame 15.
    bool barMoved = false;
    bool pictureMoved = false;
    editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto shot = x11.snapshot(main);
        if (!shot)
            return false;
        for (int y = bar->top; y < bar->top + bar->height && !barMoved; ++y)
            for (int x = 0; x < bar->trackEnd && !barMoved; ++x)
                barMoved = shot->at(x, y) != before->at(x, y);
        pictureMoved = TestProject::find(shot->rgb, shot->width, shot->height, frame15, 2) != at;
        return barMoved && pictureMoved;
    });
    EXPECT_TRUE(barMoved) << "the counter and the track bar did not move";
    EXPECT_TRUE(pictureMoved) << "the picture stayed at frame 15";

    std::optional<std::pair<double, double>> tone;
    editor.waitUntil(std::chrono::seconds(60), [&] {
        tone = analyse(audio, project / "tone.wav");
        return tone.has_value();
    });
    ASSERT_TRUE(tone.has_value()) << "no fifth of a second of sound handed to the device ("
                                  << (std::filesystem::exists(audio) ? std::filesystem::file_size(audio) : 0)
                                  << " bytes); editor said:\n"
                                  << editor.standardError();
    EXPECT_NEAR(tone->first, 1000.0, 2.0);
    EXPECT_NEAR(tone->second, 0.0, 1.0);

    std::set<Window> closed;
    const auto status = editor.waitForExit(std::chrono::seconds(60), [&] {
        for (Window window : x11.findWindows(kProjectTitle))
            if (closed.insert(window).second)
                x11.requestClose(window);
    });
    ASSERT_TRUE(status) << "the editor did not end after its window was closed";
}

} // namespace
