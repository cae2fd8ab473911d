#pragma once

// Qt input state turned into the button and key flags of the mouse messages,
// shared by the main window's translation and the hooks of child widgets.

#include <QtCore/Qt>

#include <cstdint>

namespace Platform::Internal {

std::uintptr_t mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

} // namespace Platform::Internal
