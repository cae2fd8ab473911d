#pragma once

// The input plug-in dialog: the readers of the input service in priority
// order ("プラグイン(優先順位)", 300 pixels, read-only) with the extensions
// each claims ("拡張子", 400 pixels, edited in place; Enter commits the
// cell), in a list 400 high that rows are dragged in, in a dialog at least
// 700 wide. Extension texts keep only ASCII letters, digits, ",", "_" and
// "-" and are lower-cased when typed, so ".MP4; .MOV" becomes "mp4mov"; an
// emptied cell takes the reader's own list from its file filter. The
// context menu moves a reader to the top or the end, restores its own
// extensions, and opens its settings dialog ("プラグインの設定", greyed for
// a reader without one).
//
// Opening first quiesces the waveform cache's loader (no build reads a
// file while the readers change). On OK each reader takes its row's
// position as priority and its row's extensions; then, inside one edit
// scope, the waveform (paused), image and audio caches are cleared, the
// input service closes every open file (a new generation: media read their
// files' facts again) and rebuilds its extension table. Cancel changes
// nothing. Main thread only.

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"
#include "window/BaseMenu.h"

#include <string>

namespace Plugin {
class InputPlugin;
}

namespace Dialog {

class InputPluginDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"入力プラグインの設定";
    static constexpr std::int32_t kListHeight = 400;
    static constexpr std::int32_t kMinimumWidth = 700;

    // One reader (not owned): its name through the Menu table and the
    // extensions the row holds.
    class InputPluginItem : public DialogItemListViewBase::Item {
    public:
        explicit InputPluginItem(Plugin::InputPlugin& reader);
        const wchar_t* getText(std::int32_t column) override;
        void loadEditor(std::int32_t column, DialogItem* editor) override;
        void storeEditor(std::int32_t column, DialogItem* editor) override;

        std::wstring name;
        std::wstring extensionText;
        Plugin::InputPlugin* reader;
    };

    explicit InputPluginDialog(std::wstring title = kTitle) : DialogTemplate(std::move(title)) {}

    // Runs the dialog over the input service (none: false); true for OK.
    bool show();

    // The text with every character but ASCII letters, digits, ",", "_" and
    // "-" dropped.
    static std::wstring filterExtensionText(const std::wstring& text);
    // A reader's own extensions (those of its file filter), joined with ","
    // and filtered.
    static std::wstring defaultExtensionText(const Plugin::InputPlugin& reader);

    // The list field once show made it.
    DialogItemListView<InputPluginItem>* list = nullptr;
    // The "プラグインの設定" entry, enabled for a reader with a settings dialog.
    Window::BaseMenu::Item settingItem;
};

} // namespace Dialog
