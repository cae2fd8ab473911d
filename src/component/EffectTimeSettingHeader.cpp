/*
 * Wires the title bar to its window through lambdas that capture it by reference, so the window
 * has to outlive the callbacks stored here.
 */
#include "component/EffectTimeSettingHeader.h"

#include "component/EffectTimeSettingComponent.h"
#include "control/VectorIcon.h"
#include "window/StyleBitmapList.h"
#include "window/WindowService.h"

namespace Component {

EffectTimeSettingHeader::EffectTimeSettingHeader(Window::ControlArea& area, std::int32_t height,
                                                 EffectTimeSettingComponent& window)
    : EditorTitleBar(area, height, Window::StyleBitmapList::Clock,
                     {Button{&Control::IconList, L"制御点のプリセットを読込", [&window] { window.showPresetMenu(); }}},
                     [&window] {
                         // Hides the window (when shown) and redraws the main window.
                         if (!window.isHidden())
                             window.close();
                     })
{
    // Set in the body because the base constructor is given only the button list and the close
    // action.
    clickCallback = [&window] { window.showTargetMenu(); };
}

} // namespace Component
