#pragma once

// The open and save file dialogs, and the writers' setting dialogs.
//
// FileDialogTemplate is the extra panel a writer puts into its save dialog:
// a settings text (1003) and a "設定" button (1002) under the dialog's own
// fields. The dialog fills in the handles, then calls onInit; onSize
// follows the dialog's size, onCommand the button, onDestroy the end.

#include "platform/DialogWindow.h"
#include "platform/FileDialog.h"
#include "platform/WidgetHandle.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Dialog {

class FileDialogTemplate {
public:
    // The panel's control ids, as the file dialog makes them.
    static constexpr std::int32_t kSettingTextId = Platform::FileDialog::kPanelTextId;
    static constexpr std::int32_t kSettingButtonId = Platform::FileDialog::kPanelButtonId;

    virtual ~FileDialogTemplate() = default;
    // The panel has just been made; the handles are set.
    virtual void onInit() {}
    // The save dialog changed size.
    virtual void onSize() {}
    // The panel goes away.
    virtual void onDestroy() {}
    // A control of the panel was used.
    virtual void onCommand(std::int32_t controlId) { (void)controlId; }

    // The panel's dialog resource.
    std::int32_t resourceId = 146;
    // Set while the panel is shown, null otherwise.
    Platform::WidgetHandle panelWindow = nullptr;
    Platform::WidgetHandle settingText = nullptr;
    Platform::WidgetHandle settingButton = nullptr;
    Platform::WidgetHandle fileDialogWindow = nullptr;
    Platform::WidgetHandle okButton = nullptr;
    Platform::DialogWindow::Font font;
};

// Flags of the save dialog.
inline constexpr std::uint32_t kOverwritePrompt = 0x2; // ask before an existing file is replaced

// Filters here are the zero-separated form: description, patterns, ...,
// and an empty entry (System::projectFileFilter). Both start on the path's
// folder and name with the pair whose patterns hold the path's extension
// selected (the first when none does); both stop preview playback first.
// True and the chosen path in path on OK; false with path unchanged on
// Cancel.
//
// The open dialog gives a typed name without an extension the first
// extension of the selected pair; so does the save dialog when
// defaultExtension is set. The save dialog's title goes through the
// "Dialog" table; panel may be null.
bool openFileDialog(std::wstring& path, const std::wstring& filter);
bool saveFileDialog(std::wstring& path, const std::wstring& filter, const std::wstring& title,
                    FileDialogTemplate* panel, bool defaultExtension, std::uint32_t flags);

// Save as of the project: the save dialog from the project's path with the
// project file filter, ".vop2" added to a name typed without an extension,
// asking before an existing file is replaced. chosenPath starts from
// initialPath.
bool saveProjectFileDialog(const std::wstring& initialPath, std::wstring& chosenPath);

// The writers' save dialog as a request: the caller fills it, a handler
// (callers' tests) answers, or else the save dialog above runs.
struct SaveFileRequest {
    std::wstring title;
    // Pairs of a description and a pattern ("*.png;*.jpg").
    std::vector<std::pair<std::wstring, std::wstring>> filter;
    // A typed name without an extension gets the selected pair's first one.
    bool defaultExtension = false;
    // Whether the dialog itself asks before an existing file is replaced.
    bool overwritePrompt = true;
    // The extra panel, or null.
    FileDialogTemplate* panel = nullptr;
};

// The zero-separated filter of the pairs.
std::wstring makeFilterText(const std::vector<std::pair<std::wstring, std::wstring>>& pairs);

// path in and out; true for OK, false when cancelled.
bool saveFileDialog(const SaveFileRequest& request, std::wstring& path);
using SaveFileHandler = std::function<bool(const SaveFileRequest& request, std::wstring& path)>;
void setSaveFileHandler(SaveFileHandler handler);

// The AVI writer's settings: two lists, "Video" and "Audio", each starting
// on the entry equal to its text (the first for an unknown text), titled
// with the writer's name over the owner (its save dialog's panel). Tests of
// its callers install a scripted handler; without one, show runs the real
// dialog.
class AviFileSaveDialog {
public:
    // The entries offered, in order.
    static const std::vector<std::wstring>& videoTypes();
    static const std::vector<std::wstring>& audioTypes();

    std::wstring title;
    Platform::WidgetHandle owner = nullptr;
    std::wstring videoType;
    std::wstring audioType;
    // True for OK; both texts are then entries of the lists.
    bool show();
    using Handler = std::function<bool(AviFileSaveDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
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
