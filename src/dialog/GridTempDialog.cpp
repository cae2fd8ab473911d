#include "dialog/GridTempDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dialog {

namespace {

GridTempDialog::Handler& gridTempHandler()
{
    static GridTempDialog::Handler handler;
    return handler;
}

float clampFloat(float value, float low, float high)
{
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

} // namespace

// The real dialog: one field per value, each refusing what lies outside its
// limits; OK copies the fields back. The other handler-form dialogs follow
// this pattern: a template titled like the dialog, addItem per value, create,
// then the values from the fields.
bool GridTempDialog::runDialog()
{
    DialogTemplate dialog(title);
    DialogItemNumber* tempoField = dialog.addItem<DialogItemNumber>(L"テンポ", tempo, kMinTempo, kMaxTempo);
    DialogItemInteger* beatField = dialog.addItem<DialogItemInteger>(L"拍子", beat, kMinBeat, kMaxBeat);
    DialogItemNumber* offsetField = dialog.addItem<DialogItemNumber>(L"基準時間", offset, kMinOffset, kMaxOffset);
    if (!dialog.create())
        return false;
    tempo = static_cast<float>(tempoField->value);
    beat = beatField->value;
    offset = static_cast<float>(offsetField->value);
    return true;
}

bool GridTempDialog::show()
{
    const Handler& handler = gridTempHandler();
    bool accepted = false;
    if (!handler)
        accepted = runDialog();
    else
        accepted = handler(*this);
    if (!accepted)
        return false;
    tempo = clampFloat(tempo, kMinTempo, kMaxTempo);
    beat = std::clamp(beat, kMinBeat, kMaxBeat);
    offset = clampFloat(offset, kMinOffset, kMaxOffset);
    return true;
}

void GridTempDialog::setHandler(Handler handler)
{
    gridTempHandler() = std::move(handler);
}

} // namespace Dialog
