#pragma once

// A camera effect whose behaviour is a script (one class per script file of
// the camera kind, menu category "カメラ効果"). It sits in a camera control's
// chain beside the lights: when the camera scope opens it runs its script
// once, after the current camera was filled from the camera's items and
// before the view-projection matrix is built, so the script may move the
// camera for that frame through the script interface's "camera_param". The
// camera is filled anew every frame, so a change lasts for that frame only.
// A failing run is logged and the frame goes on with the camera as it was
// before the run.

#include "effect/ScriptEffect.h"

#include <memory>

namespace Effect {

class CameraScript final : public ScriptEffectDropFile {
public:
    static constexpr const wchar_t* kCategory = L"カメラ効果";

    // name: the script's name (the definition's, once one is set).
    explicit CameraScript(const wchar_t* name);
    ~CameraScript() override;

    // Runs the script once for the frame. A standard exception is logged at
    // WARN as "script exception: %s" and the scope's camera gets back the
    // values it had before the run; any other exception passes on.
    void prepareVideo(Render::RenderObject& object) override;
    // A new camera script named after this one, sharing its definition.
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
