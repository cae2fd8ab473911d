#pragma once

// The title bar of the text editor: the letter-T bitmap, the title
// "テキスト編集" ("Text" while a text is bound, "TextDisable" otherwise) and
// the close icon, which hides the pane.

#include "component/EditorTitleBar.h"

namespace Component {

class EffectTextSettingComponent;

class EffectTextSettingHeader : public EditorTitleBar {
public:
    EffectTextSettingHeader(Window::ControlArea& area, std::int32_t height, EffectTextSettingComponent& window);
};

} // namespace Component
