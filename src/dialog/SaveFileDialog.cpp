/*
 * Runs file choosers and the small settings dialogs that go with saving. Paths to open or save
 * pass through one routine, which turns a zero-separated filter into pairs, fills a platform
 * request and attaches an optional extra panel. The request form of saveFileDialog and the two
 * settings classes first look for an installed handler and open a real dialog only when there is
 * none.
 */
#include "dialog/SaveFileDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ErrorDialog.h"
#include "platform/FileDialog.h"
#include "system/FileName.h"
#include "system/StaticTables.h"
#include "window/WindowService.h"

#include <algorithm>

namespace Dialog {

namespace {

SaveFileHandler& saveFileHandler()
{
    static SaveFileHandler handler;
    return handler;
}

AviFileSaveDialog::Handler& aviHandler()
{
    static AviFileSaveDialog::Handler handler;
    return handler;
}

ImageSaveSettingDialog::Handler& imageHandler()
{
    static ImageSaveSettingDialog::Handler handler;
    return handler;
}

// The pairs of a zero-separated filter, up to its empty entry.
std::vector<Platform::FileDialog::Filter> filterPairs(const std::wstring& filter)
{
    std::vector<std::wstring> entries;
    // Takes "A\0*.a\0\0" apart into "A" and "*.a", then stops at the empty entry. A last entry
    // without a closing zero is still taken, up to the end of the text.
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t end = filter.find(L'\0', start);
        std::wstring entry = filter.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (entry.empty())
            break;
        entries.push_back(std::move(entry));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    std::vector<Platform::FileDialog::Filter> pairs;
    // Steps by description and pattern; an unpaired last entry is dropped, so three entries give
    // one pair.
    for (std::size_t index = 0; index + 1 < entries.size(); index += 2)
        pairs.push_back({entries[index], entries[index + 1]});
    return pairs;
}

// The panel's four calls, with its handles set while it is shown.
Platform::FileDialog::Panel makePanel(FileDialogTemplate& panel)
{
    Platform::FileDialog::Panel made;
    // The handles are stored before the panel's own onInit, which can therefore use them. The
    // calls hold the panel by reference, so it must outlive the dialog.
    made.onInit = [&panel](const Platform::FileDialog::PanelHandles& handles) {
        panel.panelWindow = handles.panel;
        panel.settingText = handles.text;
        panel.settingButton = handles.button;
        panel.fileDialogWindow = handles.dialog;
        panel.okButton = handles.okButton;
        panel.font = handles.font;
        panel.onInit();
    };
    made.onSize = [&panel] { panel.onSize(); };
    made.onCommand = [&panel](std::int32_t controlId) { panel.onCommand(controlId); };
    made.onDestroy = [&panel] {
        // The panel's onDestroy runs while the window pointers are still set; they are cleared
        // afterwards so that later code finds null instead of a destroyed window.
        panel.onDestroy();
        panel.panelWindow = nullptr;
        panel.settingText = nullptr;
        panel.settingButton = nullptr;
        panel.fileDialogWindow = nullptr;
        panel.okButton = nullptr;
    };
    return made;
}

bool runFileDialog(bool save, std::wstring& path, const std::wstring& filter, const std::wstring& title,
                   FileDialogTemplate* panel, bool defaultExtension, std::uint32_t flags)
{
    // Playback is stopped before the chooser opens; the hook is optional.
    if (const ErrorDialogHooks& hooks = getErrorDialogHooks(); hooks.stopPlayback)
        hooks.stopPlayback();
    Platform::FileDialog::Request request;
    request.save = save;
    // Without a window service the request keeps its default owner.
    if (Window::WindowService* window = Window::WindowService::current())
        request.owner = Platform::DialogWindow::mainWindowWidget(window->getMainWindow());
    // The title applies to saving only; opening passes an empty one.
    request.title = save ? translateDialogText(title) : std::wstring();
    request.filters = filterPairs(filter);
    request.filterIndex = System::FileName::findFilterIndex(filter, path);
    // Opening ignores the caller's choice here; only saving can turn the default extension off.
    request.useDefaultExtension = !save || defaultExtension;
    request.overwritePrompt = save && (flags & kOverwritePrompt) != 0;
    // Declared outside the branch because the request keeps its address until run returns.
    Platform::FileDialog::Panel panelCalls;
    if (save && panel != nullptr) {
        panelCalls = makePanel(*panel);
        request.panel = &panelCalls;
    }
    return Platform::FileDialog::run(request, path);
}

} // namespace

bool openFileDialog(std::wstring& path, const std::wstring& filter)
{
    return runFileDialog(false, path, filter, {}, nullptr, true, 0);
}

bool saveFileDialog(std::wstring& path, const std::wstring& filter, const std::wstring& title,
                    FileDialogTemplate* panel, bool defaultExtension, std::uint32_t flags)
{
    return runFileDialog(true, path, filter, title, panel, defaultExtension, flags);
}

bool saveProjectFileDialog(const std::wstring& initialPath, std::wstring& chosenPath)
{
    // The chooser works on a copy, so chosenPath stays unchanged unless a path is accepted.
    std::wstring path = initialPath;
    if (!saveFileDialog(path, System::projectFileFilter(), L"", nullptr, true, kOverwritePrompt))
        return false;
    chosenPath = std::move(path);
    return true;
}

std::wstring makeFilterText(const std::vector<std::pair<std::wstring, std::wstring>>& pairs)
{
    // One pair "Wav", "*.wav" gives "Wav\0*.wav\0\0". The extra zero forms the empty entry that
    // ends the list, so an empty description or pattern would cut off whatever follows it.
    std::wstring text;
    for (const auto& [description, patterns] : pairs) {
        text += description;
        text += L'\0';
        text += patterns;
        text += L'\0';
    }
    text += L'\0';
    return text;
}

bool saveFileDialog(const SaveFileRequest& request, std::wstring& path)
{
    const SaveFileHandler& handler = saveFileHandler();
    // A handler replaces the whole run, including the playback stop and the filter conversion, and
    // works on the caller's path directly.
    if (handler)
        return handler(request, path);
    return saveFileDialog(path, makeFilterText(request.filter), request.title, request.panel, request.defaultExtension,
                          request.overwritePrompt ? kOverwritePrompt : 0);
}

void setSaveFileHandler(SaveFileHandler handler)
{
    saveFileHandler() = std::move(handler);
}

const std::vector<std::wstring>& AviFileSaveDialog::videoTypes()
{
    // These names are both what the list shows and what videoType stores, so changing one changes
    // the stored value too.
    static const std::vector<std::wstring> types{L"RGB24bit", L"RGBA32bit", L"YUY2"};
    return types;
}

const std::vector<std::wstring>& AviFileSaveDialog::audioTypes()
{
    static const std::vector<std::wstring> types{L"PCM16bit", L"PCM(float)32bit"};
    return types;
}

bool AviFileSaveDialog::runDialog()
{
    DialogTemplate dialog(title);
    DialogItemListBox* video = dialog.addItem<DialogItemListBox>(L"Video", 0);
    video->entries = videoTypes();
    // Selects by text, since the caller's object holds the name and not an index.
    video->selectText(videoType);
    DialogItemListBox* audio = dialog.addItem<DialogItemListBox>(L"Audio", 0);
    audio->entries = audioTypes();
    audio->selectText(audioType);
    if (!dialog.create(0, owner))
        return false;
    // at throws std::out_of_range for an index outside the list, including a negative one after
    // the cast.
    videoType = video->entries.at(static_cast<std::size_t>(video->selected));
    audioType = audio->entries.at(static_cast<std::size_t>(audio->selected));
    return true;
}

bool AviFileSaveDialog::show()
{
    const Handler& handler = aviHandler();
    if (!handler)
        return runDialog();
    // The handler's types are returned as they are, with no check against the lists.
    return handler(*this);
}

void AviFileSaveDialog::setHandler(Handler handler)
{
    aviHandler() = std::move(handler);
}

bool ImageSaveSettingDialog::runDialog()
{
    DialogTemplate dialog(title);
    // The value doubles as the list index: 0 for the first entry, 1 for the second.
    DialogItemListBox* transparentField = dialog.addItem<DialogItemListBox>(L"PNG透明色", transparent);
    transparentField->addItem(L"なし");
    transparentField->addItem(L"あり");
    DialogItemInteger* qualityField = dialog.addItem<DialogItemInteger>(L"JPEG品質", quality, 1, 100);
    if (!dialog.create())
        return false;
    transparent = transparentField->selected;
    quality = qualityField->value;
    return true;
}

bool ImageSaveSettingDialog::show()
{
    const Handler& handler = imageHandler();
    bool accepted = false;
    if (!handler)
        accepted = runDialog();
    else
        accepted = handler(*this);
    if (!accepted)
        return false;
    // Applied to dialog and handler results alike: a transparent of 7 becomes 1, a quality of 150
    // becomes 100 and 0 becomes 1.
    transparent = transparent != 0 ? 1 : 0;
    quality = std::clamp(quality, 1, 100);
    return true;
}

void ImageSaveSettingDialog::setHandler(Handler handler)
{
    imageHandler() = std::move(handler);
}

} // namespace Dialog
