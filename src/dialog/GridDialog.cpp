#include "dialog/GridDialog.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

GridDialog::Handler& gridHandler()
{
    static GridDialog::Handler handler;
    return handler;
}

} // namespace

bool GridDialog::show()
{
    const Handler& handler = gridHandler();
    if (!handler || !handler(*this))
        return false;
    width = std::clamp(width, kMinSize, kMaxSize);
    height = std::clamp(height, kMinSize, kMaxSize);
    return true;
}

void GridDialog::setHandler(Handler handler)
{
    gridHandler() = std::move(handler);
}

} // namespace Dialog
