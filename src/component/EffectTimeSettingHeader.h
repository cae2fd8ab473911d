#pragma once

// The title bar of the time-curve window: the clock bitmap, the title
// ("時間制御" until a target exists), the preset icon (tooltip
// "制御点のプリセットを読込", the preset menu) and the close icon; a press
// on the bar outside its buttons opens the target menu.

#include "component/EditorTitleBar.h"

namespace Component {

class EffectTimeSettingComponent;

class EffectTimeSettingHeader : public EditorTitleBar {
public:
    EffectTimeSettingHeader(Window::ControlArea& area, std::int32_t height, EffectTimeSettingComponent& window);
};

} // namespace Component
