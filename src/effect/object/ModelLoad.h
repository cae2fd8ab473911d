#pragma once

// "モデルファイル": an input that shows a 3-D model from a Wavefront OBJ
// file with its MTL materials. It hands no image on: the model's faces, one
// vertex list per material group, go through the object's output, which
// draws them in 3-D with the object's placement and the camera.
//
// Models are parsed once on the model cache's loader thread and shared; the
// cache name is the path, with "*" in front when "座標系を調整" is on, so the
// plain and the adjusted model of one file are kept apart. The model is
// looked up afresh every frame, so neither item reports its changes. A
// missing or broken file draws nothing and reports nothing while rendering.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"

#include <cstdint>
#include <string>

namespace Effect {

class ModelLoad final : public EffectBase, public Cache::CacheInstance {
public:
    static constexpr const wchar_t* kName = L"モデルファイル";
    // The item event the file item's control sends after an update.
    static constexpr std::int32_t kShowPathEvent = 100;

    ModelLoad();
    ~ModelLoad() override;

    // Draws the model through the object's output; always no image.
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // Queues the model's loading on the model cache.
    void prepareVideo(Render::RenderObject& object) override;
    // The file name without its folder while a path is set, else the
    // effect's name.
    std::wstring getDisplayName() override;
    // 2: a dropped file becomes the path; 100: the path as a tool tip.
    bool itemEvent(ItemEvent& event) override;
    // Installs the hover notice (event 100) on the control of its file item.
    void setupSetting(Component::EffectSetting& setting) override;
    // A file the model loader reads (extension "obj", any case).
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    // The model cache's name for the current items; empty without a path.
    std::wstring getCacheName() const;

    EffectItemFile file;
    EffectItemCheck adjustCoordinates;
};

} // namespace Effect
