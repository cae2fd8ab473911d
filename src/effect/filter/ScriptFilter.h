#pragma once

// The two filters that run a script on the object's picture (menu category
// "アニメーション効果"): "スクリプト制御" runs the script typed into its
// "スクリプト" item, a script filter runs the body of a filter script file
// (one effect is enrolled per file, named after it). Each frame a new run
// instance of the engine receives the picture, runs the script and hands
// back whatever picture the script left (the same, a changed or a new one,
// or none: the object is then not drawn that frame); the instance goes with
// the call, so nothing carries over between frames or objects.
//
// A failing run is logged at WARN as "script exception: %s" and leaves no
// picture for that frame; the script's own error has been reported by the
// engine. "スクリプト制御" runs on the default engine, looked up when its
// prototype is registered: a script service without it refuses the
// registration ("not found script plugin."); a registry made without any
// script service keeps the effect, whose runs then fail with that text.

#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"

#include <memory>
#include <string>

namespace Effect {

class ScriptEdit : public ScriptEffect {
public:
    static constexpr const wchar_t* kName = L"スクリプト制御";
    static constexpr const wchar_t* kCategory = L"アニメーション効果";

    ScriptEdit();
    ~ScriptEdit() override;

    std::shared_ptr<EffectBase> create() override;
    // A new definition holding the default engine.
    void createResource() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemText script{items, L"スクリプト", L""};
};

class ScriptFilter final : public ScriptEffectDropFile {
public:
    // name: the script's name (the definition's, once one is set).
    explicit ScriptFilter(const wchar_t* name);
    ~ScriptFilter() override;

    // A new script filter named after this one, sharing its definition.
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
};

} // namespace Effect
