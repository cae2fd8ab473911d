#pragma once

// "シーン": an input that plays another scene of the project, picture and
// sound, like a clip. The time machinery (play position, speed, range,
// looping and length fitting) is the movie inputs'; the nested scene is not
// rendered here: the image and audio caches address it as "*" and its id
// and have the render workers render its frames and seconds on demand,
// which also refuses a scene that contains itself. Scene 0 (the root) or a
// scene that no longer exists produces nothing.
//
// The frame a draw needs is prepared on the walking thread and its render
// runs on the object worker ahead of the draw; the preparation is handed to
// the draw through the render context, so the picture arrives also when
// the image cache keeps nothing.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/InputMovieEffect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class SceneLoad final : public EffectBase, public Cache::CacheInstance, public InputMovieEffect {
public:
    static constexpr const wchar_t* kName = L"シーン";

    SceneLoad();

    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    void prepareVideo(Render::RenderObject& object) override;
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object) override;
    void prepareAudio(Render::RenderObject& object) override;
    // The nested scene's name when it has one, else "シーン".
    std::wstring getDisplayName() override;
    // 0: a scene always carries sound (1); anything else 0.
    std::int32_t getMediaValue(std::int32_t what) override;
    bool itemEvent(ItemEvent& event) override;
    // Installs the hover notice (event 100) on the control of its scene item.
    void setupSetting(Component::EffectSetting& setting) override;
    std::shared_ptr<EffectBase> create() override;

    // The video time of the context in the nested scene, at most the time
    // of its last frame.
    double getSceneTime(Render::RenderObject& object);

    EffectItemNumber position;
    EffectItemNumber speed;
    EffectItemScene scene;
    EffectItemCheck loop;
};

} // namespace Effect
