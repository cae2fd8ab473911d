#pragma once

// A modal dialog described by a title and an ordered list of fields: the
// caller appends fields (each append returns the field, to read its value
// afterwards), calls create, and on true takes the values. The layout stacks
// the fields in one column right of a label column and adds the buttons:
//
//   - 12-pixel margins, 6 pixels between rows, a field column at least 300
//     wide, labels flush left; row heights follow the dialog font's line
//     height ("!#@/" + 4), the fixed amounts stay unscaled;
//   - an OK button (command 6) at the right of the bottom row when there is
//     more than one field or a field sizes its own height, or as the OK
//     button mode says; a dialog with one is centred over its owner and takes
//     Enter only while "EnableEnterSubmit" is 1; a dialog without one opens at
//     the popup point while a popup command runs, else at the cursor, kept
//     inside the owner's right and bottom edges;
//   - extra buttons (commands 10000 + index) at the left of the bottom row.
//
// Commands: 1 (Enter) and 6 submit every field in order, stopping at the
// first refusal, and end the dialog with true when all took; 2 (Escape, the
// close box) ends it with false. A refusal keeps the dialog open and leaves
// the later fields as they were.
//
// Exceptions thrown by a field, a button callback or procMessage end the
// dialog cancelled and leave create. Main thread only; one create per
// object.

#include "dialog/DialogItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Dialog {

class DialogTemplate {
public:
    // OK button modes.
    static constexpr std::uint32_t kOkButtonAuto = 0;
    static constexpr std::uint32_t kOkButtonAlways = 1;
    static constexpr std::uint32_t kOkButtonNever = 2;
    static constexpr std::uint32_t kOkButtonNeverCentered = 3;

    // Command ids.
    static constexpr std::uint32_t kCommandEnter = 1;
    static constexpr std::uint32_t kCommandCancel = 2;
    static constexpr std::uint32_t kCommandOk = 6;
    static constexpr std::uint32_t kCommandFirstButton = 10000;

    // The longest title kept, in UTF-16 units.
    static constexpr std::size_t kTitleMaxUnits = 63;

    struct Button {
        // Untranslated; empty: no button is made, yet the id stays reserved
        // and its command still runs the callback.
        std::wstring text;
        std::function<void()> callback;
        std::int32_t width = 0; // 0: four line heights
        std::uint32_t commandId = 0;
    };

    explicit DialogTemplate(std::wstring title = {}) : title(std::move(title)) {}
    virtual ~DialogTemplate() = default;
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    // Runs the dialog. width: the least client width (0 for none); owner:
    // the owner window, null for the main window. True when it ended by a
    // successful submit.
    bool create(std::int32_t width = 0, Platform::WidgetHandle owner = nullptr);

    // Appends a field made from the arguments and returns it.
    template <class Item, class... Args>
    Item* addItem(Args&&... args)
    {
        auto item = std::make_unique<Item>(std::forward<Args>(args)...);
        Item* made = item.get();
        items.push_back(std::move(item));
        return made;
    }
    // Appends a button record (command 10000 + its index).
    Button& addButton(std::wstring text, std::function<void()> callback, std::int32_t buttonWidth = 0);

    // The subclass's view of the dialog's messages; true: handled.
    virtual bool procMessage(Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);
    // Called once after the layout has made every control.
    virtual void initialize() {}

    // The running dialog's window, null outside create.
    Platform::DialogWindow* getWindow() const { return window_; }
    // The measured line height of the last layout.
    std::int32_t getLineHeight() const { return lineHeight_; }

    std::wstring title; // untranslated
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool hasOkButton = false;
    bool ignoreEnter = false;
    bool centered = false;
    std::uint32_t okButtonMode = kOkButtonAuto;
    std::vector<std::unique_ptr<DialogItem>> items;
    std::vector<Button> buttons;

private:
    void layout(Platform::DialogWindow& dialog, Platform::WidgetHandle owner);
    std::intptr_t dialogProc(Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);
    bool submitItems();

    Platform::DialogWindow* window_ = nullptr;
    std::int32_t lineHeight_ = 0;
};

// The title as shown: translated through the "Dialog" table, then cut to
// 63 UTF-16 units, never inside a surrogate pair.
std::wstring makeDialogTitle(const std::wstring& title);

} // namespace Dialog
