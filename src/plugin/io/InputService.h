#pragma once

// The media input service. So far it holds the multi-track file name (the
// name under which track n of a file with several audio or video tracks is
// opened and cached), the input plug-in tables handed to it and the video
// extension table (empty until the input readers, which fill it at start,
// are part of the program); reading files follows with the input readers.
//
// One service exists at a time; while it does, current() reaches it.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Plugin {

class InputService {
public:
    // Throws when an input service exists already.
    InputService();
    ~InputService();
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    // The input service that exists now, or null.
    static InputService* current();

    // Takes an input plug-in's function table (the plug-in host table's
    // first function forwards it here). So far the tables are only kept.
    void registerPlugin(const void* pluginTable);
    const std::vector<const void*>& getPluginTables() const { return pluginTables_; }

    // The video extension table: a lower-case file extension without the dot
    // → the input readers (their tables) that open such a file as video, in
    // priority order. Filled at start; read without a lock afterwards.
    std::unordered_map<std::wstring, std::vector<const void*>> videoExtensionTable;
    // Whether an extension (lower-case, no dot) is in the video table.
    bool hasVideoExtension(const std::wstring& extension) const
    {
        return videoExtensionTable.find(extension) != videoExtensionTable.end();
    }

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

private:
    std::vector<const void*> pluginTables_;
};

} // namespace Plugin
