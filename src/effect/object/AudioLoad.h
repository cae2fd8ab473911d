#pragma once

// "音声ファイル": an input that plays an audio file, or the sound of any
// media file the input service opens as audio. The time machinery maps the
// object's frames to source seconds; the decoded samples come from the audio
// cache, which applies the speed and, backwards, reverses the samples.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/InputMovieEffect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class AudioLoad final : public EffectBase, public Cache::CacheInstance, public InputMultiTrackMovieEffect {
public:
    static constexpr const wchar_t* kName = L"音声ファイル";

    AudioLoad();

    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object) override;
    void prepareAudio(Render::RenderObject& object) override;
    // audio time × 128: the index into the waveform summary.
    float getWaveformPosition(Render::RenderObject& object) override;
    std::wstring getDisplayName() override;
    bool itemEvent(ItemEvent& event) override;
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    void updateItemVisibility() override;
    void setupSetting(Component::EffectSetting& setting) override;
    std::shared_ptr<EffectBase> create() override;

    // The input service's audio filter, or one of every file without it.
    static std::wstring getAudioFilter();

    EffectItemNumber position;
    EffectItemNumber speed;
    EffectItemFile file;
    EffectItemInteger track;
    EffectItemCheck loop;
};

} // namespace Effect
