#pragma once

// Driving a list-view field as the user's mouse does, for dialogs run
// through the test hook: the text of each line, clicks on a cell, and a
// right click on a line (the context menu then answers through a
// TestSupport::MenuChooser).

#include "dialog/DialogItemListView.h"
#include "platform/DialogWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DialogTest {

inline std::vector<std::wstring> lineTexts(const Dialog::DialogItemListViewBase& list, std::int32_t column = 0)
{
    std::vector<std::wstring> texts;
    for (std::int32_t line = 0; line < Platform::DialogWindow::listCount(list.control); ++line)
        texts.push_back(Platform::DialogWindow::listText(list.control, line, column));
    return texts;
}

// The centre of a cell in the list's viewport; false when there is none.
inline bool cellCentre(const Dialog::DialogItemListViewBase& list, std::int32_t line, std::int32_t column,
                       std::int32_t& x, std::int32_t& y)
{
    Platform::DialogWindow::Rect cell;
    if (!Platform::DialogWindow::listCellRect(list.control, line, column, cell))
        return false;
    x = (cell.left + cell.right) / 2;
    y = (cell.top + cell.bottom) / 2;
    return true;
}

// A left (or right) press and release on the cell.
inline void clickCell(const Dialog::DialogItemListViewBase& list, std::int32_t line, std::int32_t column,
                      bool right = false)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(cellCentre(list, line, column, x, y)) << line << "," << column;
    const Platform::WidgetHandle viewport = Platform::DialogWindow::listViewport(list.control);
    Platform::DialogWindow::sendMouse(viewport, right ? 0x0204 : 0x0201, x, y);
    Platform::DialogWindow::sendMouse(viewport, right ? 0x0205 : 0x0202, x, y);
}

// Drags the row of line from onto line to with the left button.
inline void dragLine(const Dialog::DialogItemListViewBase& list, std::int32_t from, std::int32_t to)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t toX = 0;
    std::int32_t toY = 0;
    ASSERT_TRUE(cellCentre(list, from, 0, x, y));
    ASSERT_TRUE(cellCentre(list, to, 0, toX, toY));
    const Platform::WidgetHandle viewport = Platform::DialogWindow::listViewport(list.control);
    Platform::DialogWindow::sendMouse(viewport, 0x0201, x, y);
    Platform::DialogWindow::sendMouse(viewport, 0x0200, toX, toY);
    Platform::DialogWindow::sendMouse(viewport, 0x0202, toX, toY);
}

} // namespace DialogTest
