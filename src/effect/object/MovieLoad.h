#pragma once

// "動画ファイル": an input that shows the frames of a video file and, in the
// same object, can play its sound. The time machinery (shared with the
// audio file input, whose slot bodies the sound uses) maps the object's
// frames to source seconds; frames come from the image cache and reach the
// GPU through the GPU-memory cache with the "YUV" item's colour space and
// range. "音声付き" is kept by the effect: 1 while the chosen file has
// sound.
//
// So far the setting window exists only as far as the effects need it: the
// play position's frame-number converters, the test for the "YUVの設定"
// button and the YUV menu are offered here for the window to install once
// it has its item controls.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemYUV.h"
#include "effect/object/InputMovieEffect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Object;
}
namespace Window {
class BaseMenu;
}

namespace Effect {

class MovieLoad final : public EffectBase, public Cache::CacheInstance, public InputMultiTrackMovieEffect {
public:
    static constexpr const wchar_t* kName = L"動画ファイル";
    static constexpr const wchar_t* kYuvButtonLabel = L"YUVの設定";

    MovieLoad();

    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // The frame shown at the context (the file's frame number in the image
    // cache's key) and the YUV choices it is converted with: a frame drawn
    // again is then kept in the GPU-memory cache, converted once. Marked so
    // that the cache keeps only frames asked for again.
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;
    // Queues the frame's decoding, and while the file plays forward from its
    // plain position that of the next kDecodeAheadFrames frames too (more
    // for a file the image cache decodes on several threads), never past the
    // object's end, so the image cache decodes them while this frame is
    // drawn.
    void prepareVideo(Render::RenderObject& object) override;
    static constexpr std::int32_t kDecodeAheadFrames = 2;
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object) override;
    void prepareAudio(Render::RenderObject& object) override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override;
    float getWaveformPosition(Render::RenderObject& object) override;
    std::wstring getDisplayName() override;
    // 0: "音声付き" while a path is set; 1: the audio track count of the file
    // opened for video (0 without sound).
    std::int32_t getMediaValue(std::int32_t what) override;
    bool itemEvent(ItemEvent& event) override;
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    void updateItemVisibility() override;
    void setupSetting(Component::EffectSetting& setting) override;
    std::shared_ptr<EffectBase> create() override;

    // The play position shown as 1-based frame numbers of the source
    // ("DisplayPositionByFrame"): seconds to the nearest frame (halves away
    // from zero), plus 1 for a position, not for a distance; and back. Both
    // pass the value through while the media is unusable or has no rate.
    double toFrameDisplay(double seconds, bool isPosition);
    double fromFrameDisplay(double frame, bool isPosition);
    // Whether the file control of shown's setting panel offers "YUVの設定":
    // a usable YUY2 or YC48 video source, and shown draws video.
    bool offersYuvButton(const Edit::Object& shown);
    // The label of the button that opens the YUV menu.
    static constexpr const wchar_t* kYuvButtonText = L"YUVの設定";
    // Fills "YUV色空間" and "YUVレンジ". A choice runs in an edit scope on
    // the scene's focus object (the one the setting window shows) as one
    // undo step, and does nothing once this effect left that object's chain.
    void buildYuvMenu(Window::BaseMenu& menu);
    void setYuvColorSpace(std::int32_t value) { yuv.colorSpace = value; }
    void setYuvRange(std::int32_t value) { yuv.range = static_cast<std::uint32_t>(value); }

    // The input service's video filter, or one of every file without it.
    static std::wstring getVideoFilter();

    EffectItemNumber position;
    EffectItemNumber speed;
    EffectItemFile file;
    EffectItemInteger track;
    EffectItemCheck loop;
    EffectItemInteger withAudio;
    EffectItemYUV yuv;

private:
    void chooseYuv(bool colorSpace, std::int32_t value);
};

} // namespace Effect
