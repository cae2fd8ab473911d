#pragma once

// The save dialog of the export writers and the writers' setting dialogs.
// So far these are only their interfaces: the window installs the real
// dialogs later, tests install scripted handlers; without a handler a dialog
// counts as cancelled.
//
// FileDialogTemplate is the extra panel a writer puts into its save dialog
// (a settings text and a "設定" button); the dialog calls its four slots.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Dialog {

class FileDialogTemplate {
public:
    // The panel's control ids.
    static constexpr std::int32_t kSettingTextId = 1003;
    static constexpr std::int32_t kSettingButtonId = 1002;

    virtual ~FileDialogTemplate() = default;
    // The panel has just been made.
    virtual void initialize() {}
    // The save dialog changed size.
    virtual void resize() {}
    // The panel goes away.
    virtual void destroy() {}
    // A control of the panel was used.
    virtual void command(std::int32_t controlId) { (void)controlId; }

    // The panel's dialog resource.
    std::int32_t resourceId = 146;
};

// One save dialog: the caller fills the request, a handler answers with the
// chosen path.
struct SaveFileRequest {
    std::wstring title;
    // Pairs of a description and a pattern ("*.png;*.jpg").
    std::vector<std::pair<std::wstring, std::wstring>> filter;
    // Appended when the typed name has none; empty for none.
    std::wstring defaultExtension;
    // Whether the dialog itself asks before an existing file is replaced.
    bool overwritePrompt = true;
    // The extra panel, or null.
    FileDialogTemplate* panel = nullptr;
};

// True and the chosen path for OK; false when cancelled.
bool saveFileDialog(const SaveFileRequest& request, std::wstring& path);
using SaveFileHandler = std::function<bool(const SaveFileRequest& request, std::wstring& path)>;
void setSaveFileHandler(SaveFileHandler handler);

// The AVI writer's settings: the video and the audio type texts, edited in
// place.
class AviFileSaveDialog {
public:
    std::wstring videoType;
    std::wstring audioType;
    bool show();
    using Handler = std::function<bool(AviFileSaveDialog& dialog)>;
    static void setHandler(Handler handler);
};

// The numbered-sequence writer's settings: "PNG透明色" (0 "なし", 1 "あり")
// and "JPEG品質" (1 to 100), titled with the writer's name. Tests install a
// scripted handler; without one, show runs the real dialog.
class ImageSaveSettingDialog {
public:
    std::wstring title;
    std::int32_t transparent = 1;
    std::int32_t quality = 90;
    // True for OK; quality is then within 1 .. 100 and transparent 0 or 1.
    bool show();
    using Handler = std::function<bool(ImageSaveSettingDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
