#pragma once

// The open and save file dialogs: the toolkit's own (non-native) file
// dialog, so that it takes a panel of the caller and runs offscreen in
// tests.
//
// Filters are pairs of a description and ";"-separated patterns; the
// dialog offers them in order and the 1-based index the run returns maps
// to the pair exactly. With a default extension the typed name gets the
// first extension of the pair selected at the moment of accepting (none for
// a pair whose first pattern names no extension, like "*.*").
//
// A panel is a row under the dialog's own fields: a static text (id 1003)
// and a button (id 1002). Its owner hears when it is made (with the
// handles), when the dialog changes size, when the button is pressed and
// when the panel goes away.
//
// Main thread only; modal.

#include "platform/DialogWindow.h"
#include "platform/WidgetHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class FileDialog {
public:
    static constexpr std::int32_t kPanelTextId = 1003;
    static constexpr std::int32_t kPanelButtonId = 1002;

    struct Filter {
        std::wstring description;
        std::wstring patterns; // "*.png;*.jpg"
    };

    // What the panel's owner gets once the panel is made.
    struct PanelHandles {
        WidgetHandle panel = nullptr;
        WidgetHandle text = nullptr;   // id 1003
        WidgetHandle button = nullptr; // id 1002
        WidgetHandle dialog = nullptr;
        WidgetHandle okButton = nullptr;
        DialogWindow::Font font;
    };

    struct Panel {
        std::wstring buttonText = L"設定";
        std::function<void(const PanelHandles& handles)> onInit;
        std::function<void()> onSize;
        std::function<void()> onDestroy;
        std::function<void(std::int32_t controlId)> onCommand;
    };

    struct Request {
        bool save = false;
        WidgetHandle owner = nullptr; // null: none
        std::wstring title;           // empty: the toolkit's own
        std::vector<Filter> filters;
        std::int32_t filterIndex = 0; // 1-based; 0: the first
        bool useDefaultExtension = false;
        // The toolkit asks before an existing file is replaced (save only).
        bool overwritePrompt = false;
        const Panel* panel = nullptr;
    };

    // Runs the dialog starting from path (its folder and name); true and the
    // chosen path in path on accept, false with path unchanged on cancel.
    // Without an application, off the main thread, or on a window system
    // without a user and no test hook, false at once.
    static bool run(const Request& request, std::wstring& path);

    // ---- tests

    using TestHook = std::function<void(FileDialog& dialog)>;
    // Called once inside the modal loop of every later dialog; a dialog the
    // hook leaves open is cancelled when it returns.
    static void setTestHook(TestHook hook);

    std::wstring getTitle() const;
    // The filters as offered, and the selected one (1-based).
    std::vector<std::wstring> filterTexts() const;
    std::int32_t selectedFilter() const;
    void selectFilter(std::int32_t index);
    // The name field's text and the folder shown.
    std::wstring getFileName() const;
    void setFileName(const std::wstring& name);
    std::wstring getFolder() const;
    // Accepts as the dialog's accept button does, or cancels.
    void accept();
    void reject();
    bool isEnded() const;
    // The panel's control by id, null without a panel.
    WidgetHandle panelControl(std::int32_t id) const;
    // Resizes the dialog (logical pixels).
    void resize(std::int32_t width, std::int32_t height);

    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

private:
    FileDialog();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
