/*
 * Builds the text editor's title bar with its title in the disabled brush, as nothing is bound
 * yet.
 */
#include "component/EffectTextSettingHeader.h"

#include "component/EffectTextSettingComponent.h"
#include "translate/TranslateService.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"

namespace Component {

EffectTextSettingHeader::EffectTextSettingHeader(Window::ControlArea& area, std::int32_t height,
                                                 EffectTextSettingComponent& window)
    : EditorTitleBar(area, height, Window::StyleBitmapList::LetterT, {}, [&window] {
          // window is captured by reference and must outlive the bar; a hidden pane is left alone.
          if (!window.isHidden())
              window.close();
      })
{
    setTitle(Translate::TranslateService::getMenuText(L"テキスト編集"), Window::StyleBrushList::TextDisable);
}

} // namespace Component
