// The headless export end to end: a saved project is loaded, the render
// service's workers render its frames and sound, and the AVI writer's file
// for a given path is made without dialogs; ffprobe accepts the result.
#include "plugin/io/OutputService.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/ImageService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace HeadlessExportTestLocal {

// Runs a shell command and returns what it prints. Error output is merged in, so a tool's
// complaint breaks the exact comparisons below. The exit status is dropped with the pipe, and a
// pipe that cannot be opened gives an empty string.
std::string capture(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), &::pclose);
    std::string output;
    char block[4096];
    std::size_t count = 0;
    while (pipe && (count = std::fread(block, 1, sizeof(block), pipe.get())) > 0)
        output.append(block, count);
    return output;
}

TEST(HeadlessExport, ASavedProjectExportsToAnAviOtherToolsRead)
{
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    TestSupport::TempFolder folder;
    auto settings = std::make_unique<Setting::SettingService>(metrics);
    auto gpu = std::make_unique<TestSupport::GpuServices>();
    auto edit = std::make_unique<Edit::EditService>();
    {
        // These values come back in the ffprobe checks. The scope lets go of the scene before the
        // project is saved and loaded.
        auto scene = edit->getCurrentScene();
        scene->setFrameSize(64, 36);
        scene->setVideoRate(30000, 1001);
        scene->audioRate = 48000;
    }
    const std::wstring project = (folder.path() / "project.vop2").wstring();
    ASSERT_TRUE(edit->saveProject(project, true));
    ASSERT_TRUE(edit->loadProject(project, false, true));
    ASSERT_EQ(edit->getCurrentScene()->getFrameWidth(), 64);

    auto render = std::make_unique<Render::RenderService>();
    auto images = std::make_unique<Media::ImageService>();
    auto output = std::make_unique<Plugin::OutputService>();
    TestSupport::LogCapture log;
    const auto path = folder.path() / "out.avi";
    EXPECT_EQ(output->exportFile(0, path.wstring()), Plugin::OutputService::Outcome::Complete);
    // exportFile() has finished the work by the time it returns, so nothing has to be waited for.
    EXPECT_FALSE(output->isExporting());

    // With -count_frames ffprobe reads the stream and counts, so nb_read_frames is what was really
    // found and not a header's claim.
    const std::string probe = "ffprobe -v error -count_frames -of default=noprint_wrappers=1 ";
    EXPECT_EQ(capture(probe + "-select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames " +
                      path.string()),
              "codec_name=rawvideo\nwidth=64\nheight=36\nnb_read_frames=1\n");
    EXPECT_EQ(
        capture(probe + "-select_streams a:0 -show_entries stream=codec_name,sample_rate,channels " + path.string()),
        "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    // Decodes the whole file and throws the result away. At this log level only errors are
    // printed, so empty output means none were reported.
    EXPECT_EQ(capture("ffmpeg -nostdin -v error -i " + path.string() + " -f null -"), "");

    // The services go in the reverse order of their creation. Doing it by hand keeps the log
    // capture, which was declared after them, alive until the last one is gone.
    output.reset();
    images.reset();
    render.reset();
    edit.reset();
    gpu.reset();
    settings.reset();
}

} // namespace HeadlessExportTestLocal
