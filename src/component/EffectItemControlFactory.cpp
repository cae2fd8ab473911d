/*
 * Turns an effect item's type tag into the row control that shows and edits the item in the
 * setting window. Constructing the factory installs it as the current one and destroying it
 * uninstalls it, so it has to exist while items ask for controls. Each createControl call builds a
 * new shared control from the parent window, the owning effect and the item cast to its concrete
 * class. A null result means that the item gets no row, and callers must expect it.
 */
#include "component/EffectItemControlFactory.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemButtonControl.h"
#include "component/EffectItemCheckButtonControl.h"
#include "component/EffectItemCheckControl.h"
#include "component/EffectItemColorControl.h"
#include "component/EffectItemComboFileControl.h"
#include "component/EffectItemFileControl.h"
#include "component/EffectItemFontSelectControl.h"
#include "component/EffectItemIntegerControl.h"
#include "component/EffectItemMaskSelectControl.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectItemSceneControl.h"
#include "component/EffectItemSelectButtonControl.h"
#include "component/EffectItemSelectControl.h"
#include "component/EffectItemStringControl.h"
#include "component/EffectItemTextControl.h"

namespace Component {

EffectItemControlFactory::EffectItemControlFactory()
{
    // The installed pointer refers to this very object, which is why the class can be neither
    // copied nor assigned.
    install(this);
}

EffectItemControlFactory::~EffectItemControlFactory()
{
    // A factory built later may have taken the place. With A built and then B, destroying A must
    // leave B installed; without the test it would clear B.
    if (current() == this)
        install(nullptr);
}

std::shared_ptr<EffectItemBaseControl> EffectItemControlFactory::createControl(
    Effect::ItemControlType type, Window::WindowControl* parent, const std::shared_ptr<Effect::EffectBase>& effect,
    Effect::EffectItem& item)
{
    // The controls take the parent by reference, so null has to be turned away before any case
    // dereferences it.
    if (parent == nullptr)
        return nullptr;
    using Type = Effect::ItemControlType;
    switch (type) {
    case Type::Check:
        return std::make_shared<EffectItemCheckControl>(*parent, effect, item.to<Effect::EffectItemCheck>());
    case Type::CheckButton:
        return std::make_shared<EffectItemCheckButtonControl>(*parent, effect,
                                                              item.to<Effect::EffectItemCheckButton>());
    case Type::Button:
        return std::make_shared<EffectItemButtonControl>(*parent, effect, item.to<Effect::EffectItemButton>());
    case Type::SelectButton:
        return std::make_shared<EffectItemSelectButtonControl>(*parent, effect,
                                                               item.to<Effect::EffectItemSelectButton>());
    case Type::Scene:
        return std::make_shared<EffectItemSceneControl>(*parent, effect, item.to<Effect::EffectItemScene>());
    case Type::Integer:
        return std::make_shared<EffectItemIntegerControl>(*parent, effect, item.to<Effect::EffectItemInteger>());
    // Layer ranges use the same item class as plain integers, so only the type tag tells them
    // apart and picks the control that shows "---" for 0 and rebuilds the layer.
    case Type::LayerRange:
        return std::make_shared<EffectItemLayerRangeControl>(*parent, effect, item.to<Effect::EffectItemInteger>());
    case Type::Select:
        return std::make_shared<EffectItemSelectControl>(*parent, effect, item.to<Effect::EffectItemSelect>());
    case Type::ComboFile:
        return std::make_shared<EffectItemComboFileControl>(*parent, effect, item.to<Effect::EffectItemComboFile>());
    case Type::FontSelect:
        return std::make_shared<EffectItemFontSelectControl>(*parent, effect, item.to<Effect::EffectItemFontSelect>());
    case Type::MaskSelect:
        return std::make_shared<EffectItemMaskSelectControl>(*parent, effect, item.to<Effect::EffectItemMaskSelect>());
    case Type::Number:
        return std::make_shared<EffectItemNumberControl>(*parent, effect, item.to<Effect::EffectItemNumber>());
    // From here to File the item's class is tested with a pointer dynamic_cast, which gives null
    // on a mismatch. An item whose class does not fit its tag then ends like an unmapped type,
    // without a control. The cases above convert through the item's own to, so there the tag and
    // the class must agree.
    case Type::Color:
        if (auto* color = dynamic_cast<Effect::EffectItemColor*>(&item))
            return std::make_shared<EffectItemColorControl>(*parent, effect, *color);
        return nullptr;
    case Type::String:
        if (auto* text = dynamic_cast<Effect::EffectItemString*>(&item))
            return std::make_shared<EffectItemStringControl>(*parent, effect, *text);
        return nullptr;
    case Type::Text:
        if (auto* text = dynamic_cast<Effect::EffectItemText*>(&item))
            return std::make_shared<EffectItemTextControl>(*parent, effect, *text);
        return nullptr;
    case Type::File:
        if (auto* file = dynamic_cast<Effect::EffectItemFile*>(&item))
            return std::make_shared<EffectItemFileControl>(*parent, effect, *file);
        return nullptr;
    default:
        // Not mapped yet: the item shows no control.
        return nullptr;
    }
}

} // namespace Component
