/*
 * Builds the settings form from the values the edit and setting services hold now, runs it, and
 * writes the fields back only after OK. The local field pointers link the two halves: each is
 * taken when its item is added and read once create has returned true. Both services must exist,
 * or no dialog is shown.
 */
#include "dialog/GeneralSettingDialog.h"

#include "dialog/DialogItems.h"
#include "edit/EditService.h"
#include "setting/SettingService.h"

namespace Dialog {

bool GeneralSettingDialog::show()
{
    Edit::EditService* edit = Edit::EditService::current();
    Setting::SettingService* setting = Setting::SettingService::current();
    if (edit == nullptr || setting == nullptr)
        return false;
    // A reference, not a copy: the assignments after OK change the service's own options.
    Edit::EditService::Options& options = edit->getOptions();

    // Adds a list box of two entries. Their order carries the meaning, since selected goes back
    // into the setting as it is; swapping the labels would reverse what a stored value stands for.
    const auto addChoice = [this](const wchar_t* label, std::int32_t value, const wchar_t* first,
                                  const wchar_t* second) {
        auto* field = addItem<DialogItemListBox>(label, value);
        field->addItem(first);
        field->addItem(second);
        return field;
    };
    DialogItemListBox* selectRange = addChoice(L"フレーム移動時の範囲選択", options.moveFrameSelectRangeMode, L"しない",
                                               L"Shiftキーを押しながらフレーム移動した時");
    DialogItemListBox* enterSubmit =
        addChoice(L"ダイアログをEnterキーで決定", setting->enableEnterSubmit, L"決定ボタンが無い時のみ", L"する");
    DialogItemListBox* altClick = addChoice(L"Alt+左クリックドラックで右クリックドラック操作",
                                            options.altLeftClickToRightClick, L"しない", L"する");
    auto* moveA = addItem<DialogItemMoveFrameText>(L"カスタムフレーム移動A", options.customMoveFrameA);
    auto* moveB = addItem<DialogItemMoveFrameText>(L"カスタムフレーム移動B", options.customMoveFrameB);
    auto* moveC = addItem<DialogItemMoveFrameText>(L"カスタムフレーム移動C", options.customMoveFrameC);
    auto* moveD = addItem<DialogItemMoveFrameText>(L"カスタムフレーム移動D", options.customMoveFrameD);
    addItem<DialogItemStatic>(L"移動量は秒数もしくはフレーム数(\"5f\")で指定出来ます");
    if (!create())
        return false;
    options.moveFrameSelectRangeMode = selectRange->selected;
    setting->enableEnterSubmit = enterSubmit->selected;
    options.altLeftClickToRightClick = altClick->selected;
    options.customMoveFrameA = moveA->value;
    options.customMoveFrameB = moveB->value;
    options.customMoveFrameC = moveC->value;
    options.customMoveFrameD = moveD->value;
    return true;
}

} // namespace Dialog
