#pragma once

// Real top-level widgets for tests of code that hooks or measures dialog
// items, as opaque handles (what Platform::WidgetHandle carries). The
// application object must exist. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TestWidgets {

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// A shown one-line text field at (x, y) of width × height logical pixels.
void* makeLineEdit(int x, int y, int width, int height);
void destroyWidget(void* widget);
// The widget's frame (with the window system's frame), logical pixels.
Rect widgetFrame(void* widget);
// The text field's text, UTF-8.
std::string lineEditText(void* widget);
// Sends a key press and release of the key (a Qt::Key value) with its text
// to the widget, as the window system would.
void sendKeyPress(void* widget, int qtKey, const std::string& text);
void sendKeyRelease(void* widget, int qtKey, const std::string& text);
// The return key's Qt::Key value.
int keyReturn();

// A shown plain widget at (x, y) of width × height that counts the mouse
// presses it receives.
void* makeClickTarget(int x, int y, int width, int height);
int pressCount(void* target);

// The top-level widget with the object name: its frame in logical pixels and
// whether it is visible. False when none exists.
bool findTopLevel(const std::string& objectName, Rect& frame, bool& visible);
// Its window flags include Qt::ToolTip / Qt::Popup.
bool isToolTipWindow(const std::string& objectName);
bool isPopupWindow(const std::string& objectName);
// A flag that turns true when the top-level widget with the object name is
// deleted, even after the application object has gone; null when no such
// widget exists now.
std::shared_ptr<const bool> watchDeletion(const std::string& objectName);

// The first tree view among all widgets (a folder view's details list):
// its column titles in column order, and the texts of its top-level rows in
// the given column once it has any (events are handled while its model
// fills, for at most the given seconds; empty when it stays empty).
std::vector<std::string> treeViewColumnTitles();
std::vector<std::string> treeViewRowTexts(int column, double waitSeconds);

} // namespace TestWidgets
