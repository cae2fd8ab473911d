/*
 * Obtains the grid size and axis texts from an installed handler or a temporary dialog; after OK
 * only the two sizes are limited, while the texts pass as entered.
 */
#include "dialog/GridDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

GridDialog::Handler& gridHandler()
{
    // Built on the first call, so setHandler works even during static initialization elsewhere.
    static GridDialog::Handler handler;
    return handler;
}

} // namespace

bool GridDialog::runDialog()
{
    DialogTemplate dialog(title);
    DialogItemInteger* widthField = dialog.addItem<DialogItemInteger>(kWidthLabel, width, kMinSize, kMaxSize);
    DialogItemInteger* heightField = dialog.addItem<DialogItemInteger>(kHeightLabel, height, kMinSize, kMaxSize);
    DialogItemText* xField = dialog.addItem<DialogItemText>(kXAxesLabel, xAxes);
    DialogItemText* yField = dialog.addItem<DialogItemText>(kYAxesLabel, yAxes);
    if (!dialog.create())
        return false;
    width = widthField->value;
    height = heightField->value;
    xAxes = xField->value;
    yAxes = yField->value;
    return true;
}

bool GridDialog::show()
{
    const Handler& handler = gridHandler();
    if (!(handler ? handler(*this) : runDialog()))
        return false;
    // A handler bypasses the fields' limits, so they are applied again: 5 becomes 8 and 20000
    // becomes 10000.
    width = std::clamp(width, kMinSize, kMaxSize);
    height = std::clamp(height, kMinSize, kMaxSize);
    return true;
}

void GridDialog::setHandler(Handler handler)
{
    gridHandler() = std::move(handler);
}

} // namespace Dialog
