#pragma once

// The input behind every object script: a custom object whose picture the
// script produces. A run instance of the script's engine runs the script
// body for the render context; the object image it leaves becomes the
// input's image. A failing run is logged and gives no image for that frame.
//
// The registry makes one prototype per object script file section (".obj2",
// ".obj"); an effect made from it (create) shares the prototype's definition,
// carries its name and makes its own parameter items.

#include "effect/ScriptEffect.h"

namespace Effect {

class ScriptInput final : public ScriptEffectDropFile {
public:
    static constexpr const wchar_t* kCategory = L"カスタムオブジェクト";

    // name: the script's name (the definition's, once one is set).
    explicit ScriptInput(const wchar_t* name);
    ~ScriptInput() override;

    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // A new script input named after this one, sharing its definition.
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
