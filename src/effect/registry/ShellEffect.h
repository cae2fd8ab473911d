#pragma once

// Built-in effects whose drawing has not been written yet, registered so
// that the registration numbers, the menus and the project files already
// work with them: one class serves them all, each instance following one row
// of the shell table (its untranslated name, kind bytes, menu category, the
// input it pairs with, and its items as far as they are known). A shell draws
// nothing: the render operations keep the base's "not implement.".
//
// Every instance of a row points at the row's one name text, so the
// registry's isDefineOf tells the shells apart like separate classes.

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemSelect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

class ShellEffect final : public EffectBase {
public:
    struct Item {
        enum class Kind {
            Number,
            NumberGroup,
            LayerObject,
            Integer,
            LayerRange,
            Scene,
            Check,
            CheckButton,
            Color,
            Text,
            Select,
            SelectButton,
            FontSelect,
            FigureSelect,
            MaskSelect,
            File,
            Button,
            YUV,
        };
        Kind kind = Kind::Number;
        const wchar_t* name = L"";
        // Kind code of number and integer items (play position 10, hidden 200).
        std::uint8_t itemKind = 0;
        // Number: default, minimum, maximum, step in item units. Integer:
        // default, minimum, maximum. Check: value != 0 is on. Colour:
        // 0xRRGGBB, or negative for no colour (kind 14). Select: the default
        // value. Number group: how many of the number items just before it
        // it groups.
        double value = 0.0;
        double minValue = 0.0;
        double maxValue = 0.0;
        double step = 1.0;
        // Share of the row a button takes (check and select buttons).
        float left = 0.0f;
        float right = 1.0f;
        // Select items: the choices by value.
        std::vector<std::pair<std::int32_t, const wchar_t*>> choices;
        // File items: the file dialog's filter. Figure select: the default
        // figure's name (null: figure 1 of the figure list).
        const wchar_t* text = nullptr;
        // Number items that start with the play-range movement.
        bool playRange = false;
    };

    struct Row {
        const wchar_t* name;
        std::uint8_t type;
        std::uint8_t media;
        std::uint8_t objectClass;
        const wchar_t* category;
        // The input an object made from this effect starts with, or null.
        const wchar_t* defaultInput;
        std::vector<Item> items;
        // One list per select item, made with the table.
        std::vector<std::unique_ptr<EffectItemSelect::SharedList>> lists;
    };

    explicit ShellEffect(const Row& row);
    ~ShellEffect() override;

    // The row named name; throws "shell effect not found" for another name.
    static const Row& row(const wchar_t* name);
    // Every row of the table.
    static const std::vector<Row>& rows();

    std::shared_ptr<EffectBase> create() override;
    // The registered definition of the row's input, or null.
    const EffectDefine* getDefaultInput() override;
    // A control's layer-range item ("対象レイヤー数"), so the editing model
    // reaches the layers a shell control acts on; null for other rows.
    EffectItemInteger* getLayerRange() override { return layerRange_; }

private:
    void makeItems();

    const Row& row_;
    std::vector<std::unique_ptr<EffectItem>> ownedItems_;
    EffectItemInteger* layerRange_ = nullptr;
};

} // namespace Effect
