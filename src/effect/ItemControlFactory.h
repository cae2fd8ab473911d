#pragma once

// How items get their controls in the object setting window. The controls
// belong to the setting window; an item only says which control shows it.
// The setting window installs its factory at start; while none is installed
// (tests, tools) items make no controls.

#include <memory>

namespace Component {
class EffectItemBaseControl;
}
namespace Window {
class WindowControl;
}

namespace Effect {

class EffectBase;
class EffectItem;

// The control classes of the setting window, one per way of showing an item.
enum class ItemControlType {
    Check,        // Component::EffectItemCheckControl
    CheckButton,  // Component::EffectItemCheckButtonControl
    Integer,      // Component::EffectItemIntegerControl
    LayerRange,   // Component::EffectItemLayerRangeControl
    Scene,        // Component::EffectItemSceneControl
    Color,        // Component::EffectItemColorControl
    Text,         // Component::EffectItemTextControl
    String,       // Component::EffectItemStringControl
    File,         // Component::EffectItemFileControl
    Button,       // Component::EffectItemButtonControl
    Select,       // Component::EffectItemSelectControl
    SelectButton, // Component::EffectItemSelectButtonControl
    FontSelect,   // Component::EffectItemFontSelectControl
    ComboFile,    // Component::EffectItemComboFileControl
    MaskSelect,   // Component::EffectItemMaskSelectControl
    Number,       // Component::EffectItemNumberControl
};

class ItemControlFactory {
public:
    virtual ~ItemControlFactory() = default;
    // A new control of type bound to item of effect, under parent.
    virtual std::shared_ptr<Component::EffectItemBaseControl> createControl(ItemControlType type,
                                                                            Window::WindowControl* parent,
                                                                            const std::shared_ptr<EffectBase>& effect,
                                                                            EffectItem& item) = 0;

    // The installed factory, or null. The caller keeps it alive while it is
    // installed; install null before it goes.
    static ItemControlFactory* current();
    static void install(ItemControlFactory* factory);
};

// Asks the installed factory; empty when none is installed.
std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(ItemControlType type, Window::WindowControl* parent,
                                                                  const std::shared_ptr<EffectBase>& effect,
                                                                  EffectItem& item);

} // namespace Effect
