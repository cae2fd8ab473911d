#pragma once

// "音声波形表示": a picture of the sound at the current frame, as a
// waveform or as a spectrum of bars (optionally mirrored about the centre
// line), drawn on the GPU by three pixel shaders. The sound is an audio
// file, played with the movie inputs' position, speed and length fitting,
// or, without a file, the sound of the scene being rendered: the frame's
// preparation asks the audio worker to render it ahead and the draw waits
// for that block. The audio worker completes the block on every path (also
// when its walk fails), so the wait always ends.
//
// So far the setting window's controls do not exist: the preset button's
// menu is built for the window to show, and the file item's text for an
// empty path is offered here.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/InputMovieEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Window {
class BaseMenu;
}

namespace Effect {

namespace SourceTables {
struct WaveformPreset;
}

class WaveImageInput final : public EffectBase, public Cache::CacheInstance, public InputMovieEffect {
public:
    static constexpr const wchar_t* kName = L"音声波形表示";
    // What the file item shows while no file is chosen.
    static constexpr const wchar_t* kSceneAudioText = L"現在のシーンの音声";
    // At most this many samples or bands reach the shaders.
    static constexpr std::uint32_t kMaxValues = 8000;

    // The shaders' 48-byte constant block.
    struct Constant {
        float color[4];       // 0: "波形の色", RGBA
        std::int32_t size[2]; // 16: the picture's width and height
        std::int32_t res[2];  // 24: columns and rows of cells
        float pad[2];         // 32: (100 − space) × 0.005 per axis
        float vol;            // 40
        float unused;         // 44
    };
    static_assert(sizeof(Constant) == 48);

    // The three shaders (t0 the row of values) and the constant block, made
    // once for the registered prototype and shared by every effect made
    // from it.
    struct CommonResource {
        CommonResource();
        Media::PixelShader waveformShader;
        Media::PixelShader spectrumShader;
        Media::PixelShader mirrorShader;
        Media::ConstantBufferCommon constant0;
    };

    WaveImageInput();
    ~WaveImageInput() override;

    // Without a file: asks the audio worker for the sound of the context's
    // frame and keeps the block in the context for the draw. With one:
    // preloads the frame's sound from the audio cache.
    void prepareVideo(Render::RenderObject& object) override;
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // The file's name after its last separator, else "音声波形表示".
    std::wstring getDisplayName() override;
    bool itemEvent(ItemEvent& event) override;
    // A file the input service opens as audio.
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    void setupSetting(Component::EffectSetting& setting) override;
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;

    // The frame's block of sound: from the audio cache at the frame's sample
    // range with a file, else the block the preparation asked for (waited
    // for). Empty when there is none or it holds no samples.
    std::unique_ptr<Media::AudioBuffer> getFrameAudio(Render::RenderObject& object);

    // The pictures of a block, W × H from "横幅" and "高さ" at the context.
    std::unique_ptr<Media::ResourceBuffer> drawWaveform(Render::RenderObject& object, const Media::AudioBuffer& block);
    std::unique_ptr<Media::ResourceBuffer> drawSpectrum(Render::RenderObject& object, const Media::AudioBuffer& block);
    // One row of 32-bit floats holding the first min(count, 8000) values.
    static std::unique_ptr<Media::ResourceBuffer> createSampleTexture(const float* values, std::uint32_t count);

    // The file item's text: the path, or "現在のシーンの音声" (translated
    // while translation is on) for an empty path.
    std::wstring getFileText() const;

    // "Type1" .. "Type5" in order; choosing one applies it. showPresetMenu
    // shows them as a popup at the mouse.
    void buildPresetMenu(Window::BaseMenu& menu);
    void showPresetMenu();
    // Writes the preset's six values into the effect of the object the
    // setting window shows, as one undo step; nothing once this effect left
    // that object's chain.
    void applyPreset(const SourceTables::WaveformPreset& preset);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber width;
    EffectItemNumber height;
    EffectItemNumber position;
    EffectItemNumber speed;
    EffectItemNumber volume;
    EffectItemFile file;
    EffectItemColor color;
    EffectItemButton preset;
    EffectItemCheckButton spectrum;
    EffectItemCheckButton mirror;
    EffectItemInteger horizontalResolution;
    EffectItemInteger verticalResolution;
    EffectItemInteger horizontalSpace;
    EffectItemInteger verticalSpace;

private:
    std::unique_ptr<Media::ResourceBuffer> drawCells(Render::RenderObject& object, Media::PixelShader& shader,
                                                     const float* values, std::uint32_t count, std::int32_t columns,
                                                     std::int32_t rows, float vol);

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
