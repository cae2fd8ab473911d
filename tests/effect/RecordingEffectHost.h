#pragma once

// A host double for effect tests: records every call in order as a line of
// text and answers with the preset values.

#include "effect/EffectHost.h"
#include "system/StringHelper.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace EffectTest {

class RecordingEffectHost : public Effect::EffectHost {
public:
    RecordingEffectHost() { install(this); }
    ~RecordingEffectHost() override { install(nullptr); }

    void showError(const std::wstring& text) override { calls.push_back("showError " + System::toUtf8String(text)); }
    bool showConfirm(const std::wstring& text) override
    {
        calls.push_back("showConfirm " + System::toUtf8String(text));
        return confirmAnswer;
    }
    void redrawSettingItems() override { calls.push_back("redrawSettingItems"); }
    void updateSettingSectionPosition(std::int32_t frame) override
    {
        calls.push_back("updateSettingSectionPosition " + std::to_string(frame));
    }
    void stopPlayer(bool returnToStart) override
    {
        calls.push_back(std::string("stopPlayer ") + (returnToStart ? "1" : "0"));
    }
    void pauseCachePreload() override { calls.push_back("pauseCachePreload"); }
    double executeMovement(const std::string& engineName, const std::string& script) override
    {
        calls.push_back("executeMovement " + engineName + " " + script);
        if (!scriptError.empty())
            throw std::runtime_error(scriptError);
        return scriptResult;
    }
    std::optional<Effect::MediaFileInfo> getMediaFile(const std::wstring& path) override
    {
        calls.push_back("getMediaFile " + System::toUtf8String(path));
        return mediaFile;
    }

    std::vector<std::string> calls;
    bool confirmAnswer = true;
    double scriptResult = 0.0;
    std::string scriptError;
    std::optional<Effect::MediaFileInfo> mediaFile;
};

} // namespace EffectTest
