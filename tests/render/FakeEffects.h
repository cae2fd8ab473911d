#pragma once

// Effects for the render tests: each records the calls it gets into a shared
// journal ("<tag>.<operation>"), with the current object and its section
// index at the call, and answers as the test sets it up.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/object/GroupControl.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace RenderTest {

struct Call {
    std::string what;
    Edit::Object* current = nullptr;
    std::int32_t sectionIndex = 0;
};

using Journal = std::vector<Call>;

// Guards every journal's writes: the walk of a frame (prepare, view) and its
// object tasks (input, filter, output) call in from two threads at once. A
// test reads its journal once the worker is idle.
inline std::mutex& journalMutex()
{
    static std::mutex mutex;
    return mutex;
}

class FakeEffect : public Effect::EffectBase {
public:
    FakeEffect(Journal& journal, std::string tag, std::uint8_t type, std::uint8_t media = Effect::EffectMedia::Video,
               const wchar_t* name = L"テスト")
        : EffectBase(name, type, media), journal(journal), tag(std::move(tag))
    {
    }

    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override
    {
        record("input", object);
        return onInput ? onInput(object) : nullptr;
    }
    void prepareVideo(Render::RenderObject& object) override { record("prepare", object); }
    void outputVideo(Render::RenderObject& object, Media::RenderBuffer&, Media::ResourceBuffer* image) override
    {
        record("output", object);
        drawnImage = image;
    }
    void updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height) override
    {
        record("anchor " + std::to_string(width) + "x" + std::to_string(height), object);
    }
    Effect::OutputView getOutputView(Render::RenderObject& object) override
    {
        record("view", object);
        return view;
    }
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        record("filter", object);
        return onFilter ? onFilter(std::move(image)) : std::move(image);
    }
    void controlVideo(Render::RenderObject& object) override { record("control", object); }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

    void record(const std::string& operation, Render::RenderObject& object)
    {
        {
            std::lock_guard lock(journalMutex());
            journal.push_back({tag + "." + operation, object.object, object.sectionPosition.sectionIndex});
        }
        if (onCall)
            onCall(object);
    }

    Journal& journal;
    std::string tag;
    std::function<std::unique_ptr<Media::ResourceBuffer>(Render::RenderObject&)> onInput;
    std::function<std::unique_ptr<Media::ResourceBuffer>(std::unique_ptr<Media::ResourceBuffer>)> onFilter;
    std::function<void(Render::RenderObject&)> onCall;
    Media::ResourceBuffer* drawnImage = nullptr;
    Effect::OutputView view;
};

class FakeGroupControl : public Effect::GroupControl {
public:
    explicit FakeGroupControl(std::int32_t enclosingLayer)
        : GroupControl(L"グループ制御", Effect::EffectType::Control, Effect::EffectMedia::Video)
    {
        enclosingGroupLayer = enclosingLayer;
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// Places a new object on the scene's layer over [start, end] with the effects.
inline std::shared_ptr<Edit::Object> place(Edit::Scene& scene, std::int32_t layer, std::int32_t start, std::int32_t end,
                                           std::vector<std::shared_ptr<Effect::EffectBase>> effects)
{
    auto object = std::make_shared<Edit::Object>();
    object->layerIndex = layer;
    object->start = start;
    object->end = end;
    object->effects = std::move(effects);
    scene.addObject(object);
    return object;
}

inline std::vector<std::string> operations(const Journal& journal)
{
    std::vector<std::string> names;
    for (const Call& call : journal)
        names.push_back(call.what);
    return names;
}

} // namespace RenderTest
