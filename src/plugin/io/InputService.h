#pragma once

// The media input service: the one way every part of the editor opens a
// media file. It keeps the readers (the four built-in ones, then one per
// trusted input plug-in "%Plugin%/*.voi2"), their order by "priority", the
// mapping from a lower-case extension to the readers that claim it for
// video, audio and image files, the file-dialog filter texts made from that
// mapping, and a bounded cache of open files ("FileHandleMax" in the "Input"
// section, default 20, least recently used evicted first).
//
// Media paths may carry a track prefix: ':' and one character whose code
// minus that of '0' is the track (0..50), then the real path.
//
// Threads: the cache is guarded by the service mutex, held across a file
// open on a cache miss, so opens through the cache are serialised. The
// reader list, the maps and the filter texts change only on the main thread
// (construction, updateExtTypeList) and are read without a lock.
//
// One service exists at a time; while it does, current() reaches it.

#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/PluginTables.h"
#include "system/Config.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace System {
class IniFile;
}

namespace Plugin {

class ModuleTrustList;

class InputService {
public:
    // Reads "Input" and the readers' sections from ini (null: defaults, not
    // written back), registers the built-in readers, then every file of
    // "%Plugin%/*.voi2" that trustList trusts (null: none), and builds the
    // maps. Throws when an input service exists already.
    explicit InputService(ModuleTrustList* trustList = nullptr, System::IniFile* ini = nullptr);
    // Empties the open-file cache before the readers go.
    ~InputService();
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    // The input service that exists now, or null.
    static InputService* current();

    // Registration, every form: logs INFO "register input plugin [%s]",
    // appends the reader, gives it the next default priority and reads its
    // section. A failure shows "failed to register input plugin. [%s]\n\n%s"
    // (the reader's class name, the error) and registration goes on.
    void registerPlugin(const std::wstring& path);        // an input plug-in library
    void registerPlugin(const INPUT_PLUGIN_TABLE* table); // a table from the host table
    void registerReader(std::shared_ptr<InputPlugin> reader);
    const std::vector<std::shared_ptr<InputPlugin>>& getReaders() const { return readers_; }

    // Sorts the readers by priority and rebuilds the three maps and filter
    // texts. Call after a reader's priority or extensions changed.
    void updateExtTypeList();

    // Opens path for kind 1 (video) or 2 (audio) without the cache; throws
    // "invalid track index.", "not supported file.", "can not open file.",
    // "file is no video." or "file is no audio.".
    std::shared_ptr<InputFile> openFile(const std::wstring& path, std::int32_t kind);
    // The cached open: null for an empty path, a failed open, or a file
    // without the stream asked for. Files with at least 2 frames or with
    // audio are cached under the path as given; a still image is not.
    std::shared_ptr<InputFile> getInputFile(const std::wstring& path, std::int32_t kind);
    // getInputFile for video, and when that gives nothing, for audio.
    std::shared_ptr<InputFile> getMediaFile(const std::wstring& path);
    // Empties the open-file cache.
    void closeAllFiles();
    // Sets the cache's bound ("FileHandleMax") and evicts down to it.
    void setFileHandleMax(std::int32_t maximum);
    std::int32_t getFileHandleMax() const
    {
        std::lock_guard lock(mutex_);
        return fileHandleMax_;
    }
    std::size_t getCachedFileCount() const;
    // Moves on (from 1) whenever the open-file cache gains, loses or drops
    // files: media facts copied from a cached file are current while it
    // stays the same.
    std::uint32_t getGeneration() const { return generation_.load(std::memory_order_acquire); }

    // Extension maps: lower-case extension without the dot → readers in
    // priority order; keys sorted.
    using ExtensionMap = std::map<std::wstring, std::vector<std::shared_ptr<InputPlugin>>>;
    const ExtensionMap& getVideoMap() const { return videoMap_; }
    const ExtensionMap& getAudioMap() const { return audioMap_; }
    const ExtensionMap& getImageMap() const { return imageMap_; }
    // Whether an extension (lower-case, no dot) opens as video.
    bool hasVideoExtension(const std::wstring& extension) const { return videoMap_.count(extension) != 0; }
    // Whether an extension (lower-case, no dot) opens as audio.
    bool hasAudioExtension(const std::wstring& extension) const { return audioMap_.count(extension) != 0; }

    // File-dialog filters "VideoFile (*.a;*.b)\0*.a;*.b\0" (and "AudioFile",
    // "ImageFile"). The objects stay the same across rebuilds, so file items
    // may keep a reference.
    const std::wstring& getVideoFilter() const { return videoFilter_; }
    const std::wstring& getAudioFilter() const { return audioFilter_; }
    const std::wstring& getImageFilter() const { return imageFilter_; }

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

    // The inverse: a name beginning with ':' has its track in the second
    // character (0..50; ":0" is track 0) and the path from the third on; a
    // mark outside 0..50, or a lone ':', throws "invalid track index." with
    // the whole name as note. Any other name is a plain path with track 0.
    static MultiTrackFileName ParseMultiTrackFileName(std::wstring_view name);

private:
    struct CacheEntry {
        std::int32_t weight = 1;
        std::shared_ptr<InputFile> file;
        std::wstring path;
    };
    // 64-bit FNV-1a over the bytes of the path's UTF-16 text.
    struct PathHash {
        std::size_t operator()(const std::wstring& path) const noexcept;
    };

    void trimFileHandleCache(); // with mutex_ held

    ModuleTrustList* trustList_;
    System::IniFile* ini_;

    std::int32_t fileHandleMax_ = 20;
    System::Config config_{"Input"};
    System::Config::Int fileHandleMaxParameter_{config_, "FileHandleMax", &fileHandleMax_, 20};
    std::unique_ptr<System::Config::Binding> binding_;

    std::int32_t registrationCount_ = 0;
    std::vector<std::shared_ptr<InputPlugin>> readers_;
    ExtensionMap videoMap_;
    ExtensionMap audioMap_;
    ExtensionMap imageMap_;
    std::wstring videoFilter_;
    std::wstring audioFilter_;
    std::wstring imageFilter_;

    mutable std::mutex mutex_;
    std::list<CacheEntry> cache_; // front: most recently used
    std::unordered_map<std::wstring, std::list<CacheEntry>::iterator, PathHash> cacheIndex_;
    std::int32_t cacheMax_ = 20;
    std::int32_t cacheTotal_ = 0;
    std::atomic<std::uint32_t> generation_{1};
};

} // namespace Plugin
