#pragma once

// A scene change whose transition is a script (one class per script file of
// the scene-change kind): it asks for the before frame as the built-in scene
// change does, and in its control step runs the script with a copy of the
// before frame as the object image and the progress p; the script reads the
// after picture through the frame buffer functions of the script interface.
// A failing script is logged and draws nothing for that frame.

#include "effect/OutputShaderEffect.h"
#include "effect/ScriptEffect.h"

namespace Effect {

class SceneChangeScript final : public ScriptEffectDropFile, public OutputShaderEffect {
public:
    static constexpr const wchar_t* kCategory = L"シーンチェンジ";

    // name: the script's name (the definition's, once one is set).
    explicit SceneChangeScript(const wchar_t* name);
    ~SceneChangeScript() override;

    void prepareVideo(Render::RenderObject& object) override;
    // The context's view unchanged.
    OutputView getOutputView(Render::RenderObject& object) override;
    void controlVideo(Render::RenderObject& object) override;
    // A new scene-change script named after this one, sharing its definition.
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
