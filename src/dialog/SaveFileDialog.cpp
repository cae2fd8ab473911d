#include "dialog/SaveFileDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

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

} // namespace

bool saveFileDialog(const SaveFileRequest& request, std::wstring& path)
{
    const SaveFileHandler& handler = saveFileHandler();
    return handler && handler(request, path);
}

void setSaveFileHandler(SaveFileHandler handler)
{
    saveFileHandler() = std::move(handler);
}

bool AviFileSaveDialog::show()
{
    const Handler& handler = aviHandler();
    return handler && handler(*this);
}

void AviFileSaveDialog::setHandler(Handler handler)
{
    aviHandler() = std::move(handler);
}

bool ImageSaveSettingDialog::runDialog()
{
    DialogTemplate dialog(title);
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
    transparent = transparent != 0 ? 1 : 0;
    quality = std::clamp(quality, 1, 100);
    return true;
}

void ImageSaveSettingDialog::setHandler(Handler handler)
{
    imageHandler() = std::move(handler);
}

} // namespace Dialog
