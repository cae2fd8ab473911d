#pragma once

// The media input service. So far it holds the multi-track file name: the
// name under which track n of a file with several audio or video tracks is
// opened and cached.

#include <string>
#include <string_view>

namespace Plugin {

class InputService {
public:
    // Highest track a multi-track name can address.
    static constexpr int kMaxTrack = 50;

    struct MultiTrackFileName {
        std::wstring path;
        int track = 0;
    };

    // Track 0 gives path itself; tracks 1..50 give ':', the character
    // 0x30 + track, then path (track 10 gives "::", track 50 ":b"). A track
    // above 50 or below 0 throws "invalid track index".
    static std::wstring MakeMultiTrackFileName(const std::wstring& path, int track);

    // The inverse: a name beginning with ':' whose second character encodes a
    // track 1..50 gives that track and the path from the third character on;
    // any other name is a plain path with track 0.
    static MultiTrackFileName ParseMultiTrackFileName(std::wstring_view name);
};

} // namespace Plugin
