#pragma once

// The main window's client widget, for the platform classes that place real
// child widgets over the client area (the folder view). Platform layer only.

class QWidget;

namespace Platform {

class MainWindow;

namespace Internal {

QWidget* clientWidget(MainWindow& window);

} // namespace Internal
} // namespace Platform
