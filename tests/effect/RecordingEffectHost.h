#pragma once

// A host double for effect tests: records every call in order as a line of
// text and answers with the preset values.

#include "edit/UpdateSection.h"
#include "effect/EffectHost.h"
#include "system/StringHelper.h"

#include <functional>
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
    // The scope's flags: effect chain, sections, effect states.
    void refreshSettingWindow(const Edit::UpdateSection& scope) override
    {
        calls.push_back(std::string("refreshSettingWindow ") + (scope.updateEffect ? "1" : "0") +
                        (scope.updateSection ? "1" : "0") + (scope.updateEffectState ? "1" : "0"));
        if (onRefreshSettingWindow)
            onRefreshSettingWindow(scope);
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
    // Runs after each setting-window refresh is recorded (a test passes it
    // on to the setting window).
    std::function<void(const Edit::UpdateSection&)> onRefreshSettingWindow;
    bool confirmAnswer = true;
    double scriptResult = 0.0;
    std::string scriptError;
    std::optional<Effect::MediaFileInfo> mediaFile;
};

} // namespace EffectTest
