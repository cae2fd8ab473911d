#include "plugin/io/InputService.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Plugin::InputService;

TEST(InputServiceMultiTrack, EncodesTheTrackAsOneCharacter)
{
    const std::wstring path = L"/media/movie.avi";
    const std::vector<std::pair<int, std::wstring>> cases = {
        {0, path}, {1, L":1" + path}, {9, L":9" + path}, {10, L"::" + path}, {17, L":A" + path}, {50, L":b" + path},
    };
    for (const auto& [track, expected] : cases) {
        EXPECT_EQ(InputService::MakeMultiTrackFileName(path, track), expected) << track;
    }
}

TEST(InputServiceMultiTrack, NamesReadBackToPathAndTrack)
{
    const std::wstring path = L"/media/\u52D5\u753B.mp4";
    for (int track = 0; track <= InputService::kMaxTrack; ++track) {
        const auto parsed = InputService::ParseMultiTrackFileName(InputService::MakeMultiTrackFileName(path, track));
        EXPECT_EQ(parsed.path, path) << track;
        EXPECT_EQ(parsed.track, track);
    }
}

TEST(InputServiceMultiTrack, PlainNamesReadAsTrackZero)
{
    for (const std::wstring name : {L"", L":", L"/a.avi", L":0/a.avi", L":c/a.avi", L"a:1"}) {
        const auto parsed = InputService::ParseMultiTrackFileName(name);
        EXPECT_EQ(parsed.path, name);
        EXPECT_EQ(parsed.track, 0);
    }
}

TEST(InputServiceMultiTrack, TrackOutsideZeroToFiftyThrows)
{
    std::vector<std::string> logged;
    System::Log::setHandler(
        [&](const System::Log::Type&, const char*, const char* message) { logged.emplace_back(message); });
    for (const int track : {51, 1000, -1}) {
        try {
            InputService::MakeMultiTrackFileName(L"/a.avi", track);
            ADD_FAILURE() << "track " << track << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid track index\n\n[Place]\nPlugin::InputService::MakeMultiTrackFileName()");
        }
    }
    System::Log::setHandler(nullptr);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "invalid track index in Plugin::InputService::MakeMultiTrackFileName()");
}

} // namespace
