#pragma once

// An opaque handle of a platform widget (a child window of a dialog: a
// QWidget). Code outside the platform layer only passes it on.

namespace Platform {

using WidgetHandle = void*;

} // namespace Platform
