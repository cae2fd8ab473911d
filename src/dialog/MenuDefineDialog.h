#pragma once

// The menu definition dialogs: every definition of one definition-built menu
// (object add, track-bar movements, time control, preset colours, fonts) as
// a row of a list in menu order: its name ("項目(表示順)", 400 pixels,
// read-only), its label, the folder path in the menu ("ラベル", 240 pixels,
// edited in a combo box offering the labels already in use, under the
// folder-name rule) and a check box for shown. Rows move by dragging and by
// the context commands; a header click sorts. On OK each definition takes
// its row's position as "order", the row's label, and "hide" 1 for an
// unticked row (unticked rows keep their places). Nothing is written: the
// owners save the values, the menus read them when next built. Cancel
// changes nothing. The list is 640 high, the dialog at least 600 wide.
//
// MenuDefineDialog<T> holds all of it; each subclass fills the rows of its
// definitions (buildItems) and is opened with its title. Main thread only.

#include "dialog/DialogItemListView.h"
#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

namespace Effect {
class EffectMenuDefine;
class MovementDefine;
class MovementParamsDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
}

#include <cstdint>
#include <string>
#include <vector>

namespace Dialog {

// The context commands, on rows holding a label (the same for every
// instantiation).
class MenuDefineCommands {
public:
    virtual ~MenuDefineCommands() = default;
    // Fills the list's context menu; the commands act on the list's
    // context row (none: the row commands do nothing).
    void addContextCommands(DialogItemListViewBase& list);

protected:
    // A row's label.
    virtual const std::wstring& labelOf(DialogItemListViewBase::Item& row) = 0;
    // Ticks or unticks a row's visible flag.
    virtual void setVisible(DialogItemListViewBase::Item& row, bool visible) = 0;

private:
    // The rows in display order as the command starts.
    static std::vector<DialogItemListViewBase::Item*> snapshot(DialogItemListViewBase& list);
    void moveSameLabelToFront(DialogItemListViewBase& list);
    void moveSameLabelToEnd(DialogItemListViewBase& list);
    void groupByLabel(DialogItemListViewBase& list);
    void setAllVisible(DialogItemListViewBase& list, bool visible);
};

template <class T>
class MenuDefineDialog : public DialogTemplate, protected MenuDefineCommands {
public:
    static constexpr std::int32_t kListHeight = 640;
    static constexpr std::int32_t kMinimumWidth = 600;

    // One definition (not owned): its display name, its label and whether
    // it shows.
    class MenuDefineItem : public DialogItemListViewBase::Item {
    public:
        explicit MenuDefineItem(T& define);
        const wchar_t* getText(std::int32_t column) override;
        void loadEditor(std::int32_t column, DialogItem* editor) override;
        void storeEditor(std::int32_t column, DialogItem* editor) override;
        void setCheck(bool checked) override { visible = checked; }
        bool getCheck() override { return visible; }

        std::wstring name;
        std::wstring label;
        bool visible = true;
        T* definition;
    };
    using ListView = DialogItemListView<MenuDefineItem>;

    explicit MenuDefineDialog(std::wstring title) : DialogTemplate(std::move(title)) {}

    // Runs the dialog; true for OK.
    bool show();

    // The list field once show made it.
    ListView* list = nullptr;

protected:
    // Appends one row per definition, in menu order.
    virtual void buildItems(ListView& rows) = 0;

    static void addRow(ListView& rows, T& define);

private:
    const std::wstring& labelOf(DialogItemListViewBase::Item& row) override;
    void setVisible(DialogItemListViewBase::Item& row, bool visible) override;
};

// Made once, in MenuDefineDialog.cpp, for the five kinds of definition.
extern template class MenuDefineDialog<Effect::EffectMenuDefine>;
extern template class MenuDefineDialog<Effect::MovementDefine>;
extern template class MenuDefineDialog<Effect::MovementParamsDefine>;
extern template class MenuDefineDialog<Effect::PresetColorDefine>;
extern template class MenuDefineDialog<Media::FontDefine>;

// The object-add menu: every effect and alias of the registry by order.
class EffectMenuDialog : public MenuDefineDialog<Effect::EffectMenuDefine> {
public:
    static constexpr const wchar_t* kTitle = L"オブジェクト追加メニューの設定";
    explicit EffectMenuDialog(std::wstring title = kTitle) : MenuDefineDialog(std::move(title)) {}

protected:
    void buildItems(ListView& rows) override;
};

// The track bars' movement menu: the registry's movement list.
class MovementMenuDialog : public MenuDefineDialog<Effect::MovementDefine> {
public:
    static constexpr const wchar_t* kTitle = L"トラックバー移動メニューの設定";
    explicit MovementMenuDialog(std::wstring title = kTitle) : MenuDefineDialog(std::move(title)) {}

protected:
    void buildItems(ListView& rows) override;
};

// The time-control menu: the movement presets by order.
class MovementParamsMenuDialog : public MenuDefineDialog<Effect::MovementParamsDefine> {
public:
    static constexpr const wchar_t* kTitle = L"時間制御メニューの設定";
    explicit MovementParamsMenuDialog(std::wstring title = kTitle) : MenuDefineDialog(std::move(title)) {}

protected:
    void buildItems(ListView& rows) override;
};

// The preset-colour menu: the palettes' preset colours by order.
class PresetColorMenuDialog : public MenuDefineDialog<Effect::PresetColorDefine> {
public:
    static constexpr const wchar_t* kTitle = L"プリセット色メニューの設定";
    explicit PresetColorMenuDialog(std::wstring title = kTitle) : MenuDefineDialog(std::move(title)) {}

protected:
    void buildItems(ListView& rows) override;
};

// The font menu: the registered fonts by order.
class FontMenuDialog : public MenuDefineDialog<Media::FontDefine> {
public:
    static constexpr const wchar_t* kTitle = L"フォントメニューの設定";
    explicit FontMenuDialog(std::wstring title = kTitle) : MenuDefineDialog(std::move(title)) {}

protected:
    void buildItems(ListView& rows) override;
};

} // namespace Dialog
