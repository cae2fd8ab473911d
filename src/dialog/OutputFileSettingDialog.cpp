/*
 * Edits settings that belong to two services, the edit service's completion sound and the Direct3D
 * service's YUV output, in one dialog. The fields start from the services' values, and the
 * services are written only after OK, so Cancel needs no undo.
 */
#include "dialog/OutputFileSettingDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/SaveFileDialog.h"
#include "edit/EditService.h"
#include "media/Direct3DService.h"
#include "media/YUVformat.h"

#include <iterator>

namespace Dialog {

namespace {

// Each entry ends with its zero, as the project filter's do.
constexpr wchar_t kSoundFilterText[] = L"WavFile (*.wav)\0*.wav\0";

} // namespace

// The length is passed because construction from a bare pointer would stop at the first zero.
// Minus one drops just the literal's automatic terminator and keeps the written zeros.
const std::wstring OutputFileSettingDialog::kSoundFilter{kSoundFilterText, std::size(kSoundFilterText) - 1};

bool OutputFileSettingDialog::show()
{
    Edit::EditService* edit = Edit::EditService::current();
    Media::Direct3DService* direct3d = Media::Direct3DService::current();
    if (edit == nullptr || direct3d == nullptr)
        return false;
    Edit::EditService::Options& options = edit->getOptions();

    // Declared ahead of the button and captured by reference: the button must come first to supply
    // the command id, and the field is assigned before the dialog runs.
    DialogItemFile* sound = nullptr;
    // The record has no text: it only reserves the id the field's button
    // sends, and runs the open-file dialog for it.
    Button& browse = addButton(L"", [&sound] {
        // Reads the control rather than the field's value, so a path typed just now is the
        // starting point.
        std::wstring path = Platform::DialogWindow::getText(sound->control);
        if (openFileDialog(path, kSoundFilter))
            Platform::DialogWindow::setText(sound->control, path);
    });
    sound = addItem<DialogItemFile>(L"ファイル出力完了時のサウンド", options.outputCompleteSoundFile, L"ファイル",
                                    browse.commandId);
    addItem<DialogItemMargin>(2);
    auto* colorSpace =
        addItem<DialogItemListBox>(L"YUV色空間", Media::YUVformat::getColorSpaceIndex(direct3d->outputYUVColorSpace));
    colorSpace->addItem(L"自動");
    for (const Media::YUVformat::ColorSpace& entry : Media::YUVformat::getRGB2YUVTable().entries)
        colorSpace->addItem(entry.name);
    auto* range = addItem<DialogItemListBox>(L"YUVレンジ", direct3d->outputYUVColorRange != 0 ? 1 : 0);
    range->addItem(L"Limited");
    range->addItem(L"Full");
    addItem<DialogItemStatic>(L"ファイル出力時にYUVが利用される場合の設定です");
    if (!create())
        return false;
    options.outputCompleteSoundFile = sound->value;
    const auto chosen = static_cast<std::size_t>(colorSpace->selected);
    // Entry 0 is the automatic choice, so table entry n sits at n + 1. The name is stored, not the
    // index.
    direct3d->outputYUVColorSpace =
        chosen == 0 || chosen >= colorSpace->entries.size() ? std::wstring() : colorSpace->entries[chosen];
    direct3d->outputYUVColorRange = range->selected;
    return true;
}

} // namespace Dialog
