#pragma once

// The time machinery of the inputs whose picture or sound runs in time (the
// video and audio file inputs). Each such effect inherits this class beside
// EffectBase and hands it its items; it keeps the facts of the opened media,
// maps a render frame to a time in the source through "再生位置",
// "再生速度", the play range and "ループ再生", fits the object's length to the
// media and keeps the media anchored when the object is cut or its edges
// are dragged.
//
// The play position is in seconds of the source. With the movement
// "再生範囲" its first two values are the play range [start, end] (an end
// of 0 means the media's end); with "移動無し" its first value is the start.
// Either makes the position "plain": the source time then follows from the
// object's frames and the speed. Any other movement makes the position
// itself the source time.
//
// The media is a file (the video, audio and waveform inputs: a "ファイル"
// item) or another scene of the project (the scene input: a "シーン" item,
// whose facts are looked up afresh on every refresh).
//
// Threads: the render operations run on the video and the audio object
// workers, which may refresh the same effect's facts at once; a refresh
// computes into locals and publishes under a small mutex, and readers take
// a copy. Edits run on the main thread inside an edit scope.

#include "effect/EffectBase.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Cache {
class CacheService;
}
namespace Edit {
class EditService;
class Object;
class Scene;
class UpdateSection;
} // namespace Edit
namespace Plugin {
class InputFile;
}
namespace Render {
struct SampleRange;
}

namespace Effect {

class EffectItemCheck;
class EffectItemFile;
class EffectItemInteger;
class EffectItemNumber;
class EffectItemScene;

class InputMovieEffect {
public:
    enum MediaKind : std::int32_t { Video = 1, Audio = 2 };

    struct PlayRange {
        double start = 0.0;
        double end = 0.0;
    };

    // The cached facts of the opened media.
    struct MediaInfo {
        // Seconds; 0 when nothing usable is open.
        double length = 0.0;
        // rate / scale of a video; 0 for the audio input.
        double frameRate = 0.0;
        std::uint32_t trackCount = 0;
        // The input service's generation at the last refresh; 0 forces one.
        std::uint32_t infoStamp = 0;
        bool hasVideo = false;
        bool hasAudio = false;
        bool isYuy2Source = false;
        bool isYc48Source = false;
    };

    // An object's frames (both inclusive) with its section boundaries as
    // offsets from start: the frame range a source time is computed over.
    struct FrameRange {
        std::int32_t start = 0;
        std::int32_t end = 0;
        std::vector<std::int32_t> sectionOffsets;
    };
    static FrameRange rangeOf(const Edit::Object& object);

    // DXGI format numbers of the video streams named in the tool tip.
    static constexpr std::uint32_t kFormatYuy2 = 107;
    static constexpr std::uint32_t kFormatYc48 = 13;

    // "このファイルには対応していません".
    static const wchar_t* const kUnsupportedFile;

    InputMovieEffect(EffectBase& owner, EffectItemNumber& position, EffectItemNumber& speed, EffectItemFile& file,
                     EffectItemCheck* loop, MediaKind kind);
    // The scene input: media kind video, no file.
    InputMovieEffect(EffectBase& owner, EffectItemNumber& position, EffectItemNumber& speed, EffectItemScene& scene,
                     EffectItemCheck* loop);

    // Whether the media is usable: the file opens with the wanted stream
    // and that stream's rates are not 0, or the scene exists (not 0) and
    // has a length. Refreshes a file's facts when the input service's
    // generation moved on or the stamp was cleared; a scene's every time.
    bool updateMediaInfo();
    MediaInfo getMediaInfo() const;
    void clearInfoStamp();
    // Whether the facts were refreshed at the input service's current
    // generation.
    bool isInfoCurrent() const;

    PlayRange getPlayRange() const;
    // Source seconds at frame (a double) of range, for a plain position;
    // rate / scale are the scene's. 0 for a rate or scale of 0.
    double getSourceTime(std::int32_t rate, std::int32_t scale, const FrameRange& range, double frame) const;
    double wrapLoop(double seconds, PlayRange range) const;
    double getVideoTime(const Render::RenderObject& object);
    // length + 1 outside the play range: the callers treat any time at or
    // past the length as silence.
    double getAudioTime(const Render::RenderObject& object);
    // Signed, 1.0 = normal speed.
    double getPlaySpeed(const Render::RenderObject& object) const;
    double getElapsedSourceTime(const Render::RenderObject& object) const;

    bool fitObjectLength(ItemEvent& event, bool reset);
    bool onSpeedChanged(ItemEvent& event);
    bool onObjectRangeChanged(ItemEvent& event);
    bool setFile(ItemEvent& event, const std::wstring& path);
    bool onFileChanged(ItemEvent& event);
    // The tool tip text of the file: empty for an empty path, the path alone
    // for a file that does not open. For a scene its information text, empty
    // when it does not exist.
    std::wstring makeMediaInfoText();
    void showMediaInfo();

    // The tool tip's names of a video format and a sample format; empty for
    // codes it does not know.
    static std::wstring getFormatName(std::uint32_t format);
    static std::wstring getSampleFormatName(std::uint32_t formatTag);

    bool isPlainPosition() const;
    bool isPlayRangePosition() const;
    bool isSpeedFixed() const;

    // The cache name of the media: the file's path, or "*" and the scene id.
    std::wstring getSourceName() const;

    // The sound of the context's time over a sample window (the audio
    // context's, or the frame's for a video-side reader) from the audio
    // cache under name and track: the start time is the source time of the
    // object's first frame and the speed is signed. Nothing when the media
    // is unusable or the time lies past it. The preload queues the same.
    std::unique_ptr<Media::AudioBuffer> readSourceAudio(Cache::CacheService* cache, Render::RenderObject& object,
                                                        const Render::SampleRange& window, std::int32_t track);
    void preloadSourceAudio(Cache::CacheService* cache, Render::RenderObject& object, const Render::SampleRange& window,
                            std::int32_t track);

protected:
    // Makes "再生範囲" the play position's movement and offers it in that
    // item's movement menu. Called by the owner once its items exist.
    void initialize();
    // The opened file of the wanted stream, or null.
    std::shared_ptr<Plugin::InputFile> openFile() const;
    // Opens the undo step of a menu choice made on this effect in the
    // setting window: returns the shown object, its effect's state recorded
    // for undo, or null (change nothing) when no object is shown or the
    // effect left that object's chain since the menu opened.
    std::shared_ptr<Edit::Object> beginMenuUndo(Edit::EditService& edit, Edit::UpdateSection& scope) const;

    EffectBase& owner_;
    EffectItemNumber& position_;
    EffectItemNumber& speed_;
    // Exactly one of the two is set.
    EffectItemFile* file_;
    EffectItemScene* scene_;
    EffectItemCheck* loop_;
    MediaKind kind_;

private:
    bool isLoopOn() const;
    bool canFit(const ItemEvent& event);
    // Sets the object's length with the undo push and scope flags the event
    // type asks for.
    void applyLength(ItemEvent& event, std::int32_t frames, bool pushUndo, bool markScope, bool fromEnd);
    double getTime(const Render::RenderObject& object, PlayRange range) const;

    mutable std::mutex infoMutex_;
    MediaInfo info_;
};

// Adds "トラック", which the video and audio file inputs have.
class InputMultiTrackMovieEffect : public InputMovieEffect {
public:
    InputMultiTrackMovieEffect(EffectBase& owner, EffectItemNumber& position, EffectItemNumber& speed,
                               EffectItemFile& file, EffectItemCheck* loop, EffectItemInteger& track, MediaKind kind);

    // The track to read: the item limited to the last track of a
    // multi-track file, else 0.
    std::int32_t getTrack() const;
    // The track item is shown with its range 0 .. tracks − 1 while the file
    // is usable and has more than one track.
    void updateTrackVisibility();

    // The slot bodies the audio and the video file input share: the sound
    // of the context's sample window through the audio cache (none when
    // the media is unusable or the time lies past it), its preload, the
    // object's name and the dropped files the file item's filter takes.
    std::unique_ptr<Media::AudioBuffer> readAudio(Cache::CacheService* cache, Render::RenderObject& object);
    void preloadAudio(Cache::CacheService* cache, Render::RenderObject& object);
    // The timeline's waveform summary of the file's track from the waveform
    // cache; empty when there is no cache, the media is unusable or has no
    // sound, or the summary is still being built.
    std::shared_ptr<Media::WaveformBuffer> readWaveform(Cache::CacheService* cache);
    std::wstring getFileDisplayName();
    bool acceptsFile(const std::wstring& filter, const std::wstring& path) const;

protected:
    EffectItemInteger& track_;
};

} // namespace Effect
