// The image codecs used first from worker threads that end before the
// program does, as the editor's cache loaders and export thread use them.
// Each case runs in a fresh process, so that a worker is the first thread of
// the process to use Qt: Qt must still take the process's main thread as its
// own, or its exit-time cleanup releases the ended worker's thread record
// once too often and corrupts the heap (seen at exit of a headless export of
// one PNG frame).
#include "platform/Application.h"
#include "platform/ImageCodec.h"
#include "platform/ScopedEnvironment.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

bool writeAndRead(const std::string& path, Platform::ImageFileKind kind, std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const auto alpha = static_cast<std::uint8_t>(i / 4 % 256);
        pixels[i] = pixels[i + 1] = pixels[i + 2] = alpha / 2;
        pixels[i + 3] = alpha;
    }
    if (!Platform::writeImageFile(path, pixels.data(), width, height, width * 4,
                                  Platform::ImagePixelLayout::PremultipliedBgra, kind, {}))
        return false;
    Platform::ImageFileReader reader;
    if (!reader.open(path) || reader.width() != width || reader.height() != height)
        return false;
    std::vector<std::uint8_t> back(pixels.size());
    return static_cast<bool>(reader.read(Platform::ImagePixelLayout::Rgba, back.data(), width * 4, back.size()));
}

// A small picture written and read back on a first worker thread, then a
// full-HD one (large enough for Qt to spread its conversions over threads of
// its own) on a second; each thread ends. Then the main thread makes the
// application object, whose Qt complains on stderr when it had taken
// another thread as its main thread, and the process exits through its
// normal cleanup. Exit code 1 when a codec step fails, 2 when Qt complained,
// 0 when all is well.
[[noreturn]] void useCodecsOnEndedThreadsThenExit(const std::string& folder, Platform::ImageFileKind kind)
{
    const std::string extension = kind == Platform::ImageFileKind::Png ? ".png" : ".jpg";
    bool ok = true;
    std::thread first([&] { ok = writeAndRead(folder + "/small" + extension, kind, 64, 32) && ok; });
    first.join();
    std::thread second([&] { ok = writeAndRead(folder + "/large" + extension, kind, 1920, 1080) && ok; });
    second.join();

    const std::string log = folder + "/stderr.txt";
    std::fflush(stderr);
    const int savedError = ::dup(2);
    std::FILE* captured = std::fopen(log.c_str(), "w");
    ::dup2(::fileno(captured), 2);
    {
        Platform::Application application({"test_platform"});
    }
    std::fflush(stderr);
    ::dup2(savedError, 2);
    std::fclose(captured);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("not created in the main() thread") != std::string::npos)
        std::exit(2);
    std::exit(ok ? 0 : 1);
}

TEST(ImageCodecThreadTest, QtKeepsTheMainThreadWhenAnEndedWorkerUsedItFirst)
{
    PlatformTest::setDefaultEnvironment("QT_QPA_PLATFORM", "offscreen");
    // A re-executed child, not a fork: Qt must be untouched in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto kind : {Platform::ImageFileKind::Png, Platform::ImageFileKind::Jpeg}) {
        TestSupport::TempFolder folder;
        EXPECT_EXIT(useCodecsOnEndedThreadsThenExit(folder.path().string(), kind), ::testing::ExitedWithCode(0), "")
            << (kind == Platform::ImageFileKind::Png ? "png" : "jpeg");
    }
}

} // namespace
