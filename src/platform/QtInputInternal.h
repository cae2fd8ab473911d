#pragma once

// Qt input state turned into the button and key flags of the mouse messages,
// shared by the main window's translation and the hooks of child widgets.

#include <QtCore/Qt>

#include <cstdint>

class QFocusEvent;

namespace Platform::Internal {

std::uintptr_t mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// Whether a widget's focus-out is a loss of the keyboard focus as the
// window system's controls know it. A popup (a combo box's own list, a
// context menu) takes Qt's focus, first from the widget and then within the
// popup, but the widget keeps the focus while the popup is open, as a combo
// box keeps it while its list is dropped.
bool losesFocus(const QFocusEvent& event);

} // namespace Platform::Internal
