#pragma once

// A script engine for the tests of the script effects: it records every
// UTF-8 text it is asked to run and answers from a table: the "mes" text, an
// image of a given size, an exception, or an action on the run instance
// (what a script would do through the script interface).

#include "media/ResourceBuffer.h"
#include "plugin/script/ScriptPlugin.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ScriptTest {

struct Answer {
    std::wstring message{};
    std::uint32_t imageWidth = 0;
    std::uint32_t imageHeight = 0;
    bool fail = false;
    std::function<void(Plugin::ScriptPluginInstance&)> action{};
};

class FakeEngine : public Plugin::ScriptPlugin {
public:
    FakeEngine(const char* engineName = "luaJIT")
    {
        name = engineName;
        displayName = L"Fake";
    }

    class Instance : public Plugin::ScriptPluginInstance {
    public:
        Instance(FakeEngine& engine, Effect::EffectBase& effect, Render::RenderObject* object)
            : ScriptPluginInstance(&effect, object), engine_(engine)
        {
        }
        void executeEffect(const std::string& script) override
        {
            engine_.texts.push_back(script);
            const auto found = engine_.answers.find(script);
            if (found == engine_.answers.end())
                return;
            const Answer& answer = found->second;
            if (answer.fail)
                throw std::runtime_error("boom in " + script);
            if (answer.action)
                answer.action(*this);
            messageText += answer.message;
            if (answer.imageWidth > 0)
                setObjectBuffer(std::make_unique<Media::ResourceBuffer>(answer.imageWidth, answer.imageHeight));
        }

    private:
        FakeEngine& engine_;
    };

    std::unique_ptr<Plugin::ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement&,
                                                                         const Effect::EffectItemNumber&,
                                                                         const Effect::SectionPosition&,
                                                                         const Render::RenderObjectBase&) override
    {
        return nullptr;
    }
    std::unique_ptr<Plugin::ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                                       Render::RenderObject* object) override
    {
        return std::make_unique<Instance>(*this, effect, object);
    }

    std::vector<std::string> texts;
    std::map<std::string, Answer> answers;
};

} // namespace ScriptTest
