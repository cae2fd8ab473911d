#pragma once

// The length dialog: a title, a seconds field "秒数指定" and a frames field
// "フレーム数指定" linked through the scene's rate and scale. The caller sets
// the frames field's start value and reads it after OK. So far the dialog
// is only this interface: the window installs its handler, tests install a
// scripted one; without a handler the dialog counts as cancelled.

#include <cstdint>
#include <functional>
#include <string>

namespace Dialog {

class FrameLengthDialog {
public:
    // The frames field accepts 0 .. kMaxFrames.
    static constexpr std::int32_t kMaxFrames = 2000000000;

    std::wstring title;
    std::int32_t videoRate = 30;
    std::int32_t videoScale = 1;
    std::int32_t frames = 0;

    // True for OK; frames then holds the entered value within 0 .. kMaxFrames.
    bool show();

    using Handler = std::function<bool(FrameLengthDialog& dialog)>;
    static void setHandler(Handler handler);
};

// A dialog of one number field: a title, a label and the field's bounds. A
// value outside them, or no number, is refused under the field. Tests of its
// callers install a scripted handler; without one, show runs the real
// dialog.
class InputNumberDialog {
public:
    std::wstring title;
    std::wstring label;
    double minimum = -2147483648.0;
    double maximum = 2147483647.0;
    double value = 0.0;

    // True for OK; value then lies within minimum .. maximum.
    bool show();

    using Handler = std::function<bool(InputNumberDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
