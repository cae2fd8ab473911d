#pragma once

// Window-system events the program makes itself and hands to the main
// window's client area, so that they take the road real input takes: the
// translation into window messages, hover tracking, key repeats, the input
// method and file drags. For tests and tools that drive the window without
// a user. Points are client device pixels. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

class MainWindow;

class SyntheticInput {
public:
    enum Modifier : std::uint32_t { kShift = 1, kControl = 2, kAlt = 4 };
    enum class Button { Left, Right, Middle };
    enum class Mouse { Press, DoubleClick, Release, Move };
    enum class Drag { Enter, Move, Leave, Drop };

    SyntheticInput() = delete;

    static void mouse(MainWindow& window, Mouse kind, Button button, std::int32_t x, std::int32_t y,
                      std::uint32_t modifiers = 0);
    // The pointer left the client area.
    static void leave(MainWindow& window);
    // A key by its virtual-key code (letters, digits, Enter, Backspace, Tab,
    // Escape, the arrows, F1 to F12, Shift and Ctrl), with the text the
    // layout gives it.
    static void key(MainWindow& window, bool down, std::uint32_t virtualKey, const std::u16string& text,
                    std::uint32_t modifiers = 0, bool autoRepeat = false);
    // An input-method step: the text being composed and the text committed.
    static void inputMethod(MainWindow& window, const std::u16string& preedit, const std::u16string& commit);
    // A drag over the client area carrying local files (paths) and, when
    // given, plain text. Returns whether the step was accepted, and in
    // action whether with copy.
    static bool drag(MainWindow& window, Drag kind, std::int32_t x, std::int32_t y,
                     const std::vector<std::string>& paths, const std::string& text, bool* copy = nullptr);
};

} // namespace Platform
