#pragma once

// The effect host of the running editor: what effects, items and the edit
// scope ask of the services above them, answered by the services start-up
// made: the message boxes, the object setting window, the player and the
// input service. Start-up installs it once those exist and uninstalls it
// before they go. Main thread only, except getMediaFile.

#include "effect/EffectHost.h"

namespace Render {
class MoviePlayer;
}

namespace Main {

class ProgramEffectHost : public Effect::EffectHost {
public:
    // Installs itself; player (not owned; null: none) is kept for
    // stopPlayer.
    explicit ProgramEffectHost(Render::MoviePlayer* player);
    // Uninstalls itself when it is still the installed host.
    ~ProgramEffectHost() override;
    ProgramEffectHost(const ProgramEffectHost&) = delete;
    ProgramEffectHost& operator=(const ProgramEffectHost&) = delete;

    void showError(const std::wstring& text) override;
    bool showConfirm(const std::wstring& text) override;
    // Passes the closing scope to the setting window, its object to the
    // time-curve window when the scope's time-window flag is set, and
    // reloads the colour editor's colour when its colour flag is set, to
    // each when it exists.
    void refreshSettingWindow(const Edit::UpdateSection& scope) override;
    void stopPlayer(bool returnToStart) override;
    // The caches keep no preload queue that could be held yet: nothing.
    void pauseCachePreload() override;
    // Through the render service, when one exists.
    void beginAbandonFrames(Render::AbandonKinds kinds) override;
    void endAbandonFrames(Render::AbandonKinds kinds) override;
    // Movement scripts run through the script service's engines with their
    // movement's context (Effect::ScriptMovement); there is none here, so a
    // call throws "not implement.".
    double executeMovement(const std::string& engineName, const std::string& script) override;
    // Through the input service: video first, else audio.
    std::optional<Effect::MediaFileInfo> getMediaFile(const std::wstring& path) override;

private:
    Render::MoviePlayer* player_;
};

} // namespace Main
