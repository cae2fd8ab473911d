/*
 * Offers the two high DPI modes in a list and, once the dialog is accepted, writes the choice back
 * to the Direct3D service.
 */
#include "dialog/DislpaySettingDialog.h"

#include "dialog/DialogItems.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/Direct3DService.h"

namespace Dialog {

bool DislpaySettingDialog::show()
{
    Media::Direct3DService* direct3d = Media::Direct3DService::current();
    if (direct3d == nullptr)
        return false;
    auto* mode = addItem<DialogItemListBox>(L"高DPI表示", direct3d->highDpiMode != 0 ? 1 : 0);
    mode->addItem(L"固定サイズ表示");
    mode->addItem(L"拡大サイズ表示");
    addItem<DialogItemStatic>(L"アプリケーションの再起動後に反映されます");
    if (!create())
        return false;
    // The list index is stored as the mode itself, so the order of the two entries matters.
    direct3d->highDpiMode = mode->selected;
    if (Edit::EditService* edit = Edit::EditService::current())
        edit->setFrame(edit->getCurrentScene()->cursorFrame);
    return true;
}

} // namespace Dialog
