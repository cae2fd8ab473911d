#pragma once

// What effects, items and the editing code ask of the services around them
// that are not built yet or live above them: message boxes, the object
// setting window's refresh, the player's stop, the cache preloading's
// pause, the abandoning of the frames being rendered, the script engine
// that runs a movement, and the input probe that opens a media file. The
// application installs the real host at start; tests install a double. With
// no host installed the calls do nothing and give neutral answers (no
// confirmation, no script result, no media).

#include "render/AbandonSignal.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Edit {
class UpdateSection;
}

namespace Effect {

// What the input probe tells of a media file.
struct MediaFileInfo {
    bool hasVideo = false;
    bool hasAudio = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rate = 0;
    std::int32_t scale = 0;
    std::int32_t audioRate = 0;
    std::int32_t videoFrameCount = 0;
};

class EffectHost {
public:
    virtual ~EffectHost() = default;

    // Message boxes: an error box (the text untranslated here; the box
    // translates it), and an OK/Cancel confirmation, true for OK.
    virtual void showError(const std::wstring& text) = 0;
    virtual bool showConfirm(const std::wstring& text) = 0;

    // The object setting window and its editors, when an edit scope closes
    // that changed an effect chain, sections, effect states, a time curve or
    // the colour editor's colour (its flags say which).
    virtual void refreshSettingWindow(const Edit::UpdateSection& scope) = 0;

    // Stops playback (the cursor back to where it started when
    // returnToStart); nothing when not playing.
    virtual void stopPlayer(bool returnToStart) = 0;
    // Holds the cache preloading until its queue is drained, then lets it go.
    virtual void pauseCachePreload() = 0;

    // The project is about to be replaced, or an edit waits for frames it
    // no longer wants: the frames of the kinds being rendered now and every
    // frame of them that starts until endAbandonFrames with the same kinds
    // are abandoned (their scripts stopped), so the edit scope gets the edit
    // lock. Holds nest. Without a renderer: nothing.
    virtual void beginAbandonFrames(Render::AbandonKinds) {}
    virtual void endAbandonFrames(Render::AbandonKinds) {}

    // Runs a movement script with the named engine (empty: the default
    // engine); the number it yields. Throws the engine's error.
    virtual double executeMovement(const std::string& engineName, const std::string& script) = 0;

    // Opens path as video, else as audio; nothing when no reader opens it.
    virtual std::optional<MediaFileInfo> getMediaFile(const std::wstring& path) = 0;

    static EffectHost* current();
    // The caller keeps host alive while it is installed.
    static void install(EffectHost* host);
};

} // namespace Effect
