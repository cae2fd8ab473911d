#pragma once

// Whether a modifier key is held, as of the input event being handled (not
// the keyboard's state at this very moment): the state the window system
// reported with the last input event it delivered, so a key message is read
// with the modifiers it came with.
//
// The main window's translation sets the modifiers of each input event it
// delivers with an Override; tests set theirs the same way.
//
// Main thread only, and only while the application object exists (without
// one, and without an override, nothing is held).

#include <cstdint>

namespace Platform {

class KeyState {
public:
    // The virtual-key codes asked for.
    static constexpr std::uint32_t kShift = 0x10;
    static constexpr std::uint32_t kControl = 0x11;
    static constexpr std::uint32_t kAlt = 0x12; // VK_MENU

    // True while the modifier key is held. Keys other than the three above
    // are never reported held.
    static bool isDown(std::uint32_t virtualKey);

    // The characters of the key being handled are not to be delivered: the
    // key ran a command. The key translation asks charactersDiscarded after
    // sending a key press and before its characters, and clears the request
    // with beginKeyEvent before each key press.
    static void discardPendingCharacters();
    static bool charactersDiscarded();
    static void beginKeyEvent();

    // While it exists, isDown answers from these flags alone. Nested
    // overrides restore the previous one.
    class Override {
    public:
        Override(bool control, bool shift, bool alt);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        const Override* previous_;
        bool control_;
        bool shift_;
        bool alt_;
        friend class KeyState;
    };
};

} // namespace Platform
