#pragma once

// The row of a choice-or-file item (and of the figure item): a header
// button with the item's name that opens the open-file dialog (tooltip
// "ファイルから選択"), and the wheel button with the entry's name, or the
// chosen file's name after its last "/" or "\", which opens the drop-down
// list of the entries (EffectItemSelectBase).
//
// An entry chosen from the list empties the stored path and reaches the
// same item of the other selected objects; a chosen file (the dialog, or a
// file dropped on the panel through updateFile) reaches the shown object's
// item only. Each is one undo step.

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemSelectBase.h"
#include "control/TextButtonControl.h"
#include "control/TextButtonWheelControl.h"
#include "effect/EffectItemComboFile.h"

namespace Component {

// A file-dialog filter held as zero-separated texts that end in an empty
// one, as a string the dialog takes; empty for null.
std::wstring itemFilterText(const wchar_t* filter);

class EffectItemComboFileControl : public EffectItemControl<Effect::EffectItemComboFile>,
                                   public EffectItemSelectBase<Effect::EffectItemComboFile> {
public:
    EffectItemComboFileControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                               Effect::EffectItemComboFile& item);

    // The entry's name, or the file's name; empty for a value the map lacks.
    std::wstring getDisplayText() const;
    void updateValue() override;
    void select(std::int32_t value) override;
    // An empty path changes nothing (still one edit scope, no undo step).
    void updateFile(const std::wstring& path) override;
    // The open-file dialog from the item's path with the item's filter.
    void chooseFile();

    Control::TextButtonControl header;
    Control::TextButtonWheelControl button;
};

} // namespace Component
