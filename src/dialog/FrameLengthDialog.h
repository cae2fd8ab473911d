#pragma once

// The length dialog: a title, a seconds field "秒数指定" and then a frames
// field "フレーム数指定" (0 .. 2000000000) linked through the scene's rate
// and scale: typing into one rewrites the other. It has no OK button: it
// opens at the cursor and Enter confirms. The caller sets the frames
// field's start value and reads it after OK.
//
// Callers' tests install a scripted handler; without one, show runs the
// real dialog.

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Dialog {

class FrameLengthDialog : public DialogTemplate {
public:
    // The frames field accepts 0 .. kMaxFrames.
    static constexpr std::int32_t kMaxFrames = 2000000000;
    static constexpr const wchar_t* kSecondsLabel = L"秒数指定";
    static constexpr const wchar_t* kFramesLabel = L"フレーム数指定";

    std::int32_t videoRate = 30;
    std::int32_t videoScale = 1;
    std::int32_t frames = 0;

    // True for OK; frames then holds the entered value within 0 .. kMaxFrames.
    bool show();

    using Handler = std::function<bool(FrameLengthDialog& dialog)>;
    static void setHandler(Handler handler);

    // Brings the field the user did not type into in line with the one
    // typed into. A seconds text that is no number, or whose frame count is
    // not finite or beyond the 32-bit range, empties the frames field (which
    // then refuses the empty text); the same holds the other way round.
    void syncFields();

    bool procMessage(Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override;
    void initialize() override;

    DialogItemNumber* secondsField = nullptr;
    DialogItemInteger* framesField = nullptr;
    std::wstring lastFramesText;
    std::wstring lastSecondsText;

private:
    bool runDialog();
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
