#pragma once

// The one-line text dialog: a title, a text field labelled "名前" and a
// required flag, used for scene, layer and bookmark names. The caller sets
// the start text and reads it after OK. A required field left empty refuses
// OK: the tip "必須項目です" shows under the field for 3000 ms and the dialog
// stays open. Tests of its callers install a scripted handler in place of
// the dialog; without one, show runs the real dialog.

#include <cstdint>
#include <functional>
#include <string>

namespace Dialog {

class InputStringDialog {
public:
    static constexpr const wchar_t* kLabel = L"名前";
    static constexpr const wchar_t* kRequiredMessage = L"必須項目です";
    static constexpr std::int32_t kRefusalMilliseconds = 3000;

    std::wstring title;
    std::wstring text;
    bool required = false;

    // The refusal the open dialog shows under its field: empty while none
    // is shown; set by show() before it hands the dialog back to the handler.
    std::wstring refusal;
    std::int32_t refusalMilliseconds = 0;

    // True for OK; text then holds the entered line (never empty when
    // required).
    bool show();

    // Called with the open dialog; true stands for OK with the text it
    // holds. After a refused OK the handler is called again with the
    // refusal set, as the dialog stays open; it ends only by OK with an
    // acceptable text or by cancel (false).
    using Handler = std::function<bool(InputStringDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
