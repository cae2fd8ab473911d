#pragma once

// The base of every effect parameter: a named, typed value that the setting
// window shows as one control, the effect's ini section stores as one line,
// undo copies and compares, and the effect reads while it renders.
//
// An item registers itself in its owner's item list when it is constructed,
// so the order of construction is the order of the parameters everywhere.
// Clones (for undo records) are registered nowhere.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace Component {
class EffectItemBaseControl;
}
namespace Window {
class WindowControl;
}

namespace Effect {

class EffectBase;

// Kind codes: they choose the control and the reading rules.
namespace ItemKind {
inline constexpr std::uint8_t Integer = 0;
inline constexpr std::uint8_t Number = 1;
inline constexpr std::uint8_t Check = 2;
inline constexpr std::uint8_t CheckButton = 3;
inline constexpr std::uint8_t Text = 4;
inline constexpr std::uint8_t String = 5;
inline constexpr std::uint8_t File = 6;
inline constexpr std::uint8_t Color = 7;
inline constexpr std::uint8_t Select = 8;
inline constexpr std::uint8_t SelectButton = 9;
inline constexpr std::uint8_t PlayPosition = 10;
inline constexpr std::uint8_t Scene = 11;
inline constexpr std::uint8_t LayerRange = 12;
inline constexpr std::uint8_t FigureSelect = 13;
inline constexpr std::uint8_t ColorUnset = 14;
inline constexpr std::uint8_t MaskSelect = 15;
inline constexpr std::uint8_t FontSelect = 16;
// The figure select a script parameter makes.
inline constexpr std::uint8_t ScriptFigureSelect = 17;
inline constexpr std::uint8_t Button = 18;
inline constexpr std::uint8_t YUV = 19;
inline constexpr std::uint8_t NumberGroup = 20;
inline constexpr std::uint8_t ScriptRaw = 100;
inline constexpr std::uint8_t ScriptTable = 101;
inline constexpr std::uint8_t IntegerHidden = 200;
} // namespace ItemKind

class EffectItem {
public:
    using ItemList = std::vector<EffectItem*>;

    // Sets the fields and appends the item to owner.
    EffectItem(ItemList& owner, std::uint8_t kind, std::wstring name);
    virtual ~EffectItem() = default;
    EffectItem(const EffectItem&) = delete;
    EffectItem& operator=(const EffectItem&) = delete;

    // Copies / compares the value only (never kind, name or notifyChange).
    // other is an item of the same value class.
    virtual void copyFrom(const EffectItem& other) = 0;
    virtual bool isEqual(const EffectItem& other) const = 0;
    // A copy of kind, name, notifyChange and the value, registered nowhere.
    virtual std::unique_ptr<EffectItem> clone() const = 0;
    // The value's text form (UTF-8, one line) and its reader.
    virtual std::string toString() const = 0;
    virtual void fromString(const std::string& text) = 0;
    // A number a script passed as a number, as text. Base: fromString.
    virtual void fromSkoValue(const std::string& text);
    // One entry of a legacy effect section. Base: fromString(value).
    virtual void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                                 bool plain);
    // The item's control in the setting window, made through the installed
    // control factory; empty for items that show no control.
    virtual std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                            const std::shared_ptr<EffectBase>& effect);
    // The item's file path, or null for items that keep none.
    virtual const std::wstring* getFilePath() const;
    // Throws "not implement." for items that keep no file.
    virtual void setFilePath(const std::wstring& path);

    // The item as T; throws "invalid effect item type." when it is not one.
    template <class T>
    T& to()
    {
        if (auto* item = dynamic_cast<T*>(this))
            return *item;
        throwInvalidType();
    }
    template <class T>
    const T& to() const
    {
        return const_cast<EffectItem*>(this)->to<T>();
    }

    std::uint8_t kind;
    std::wstring name;
    bool notifyChange = false;

protected:
    // For clones: the same fields, registered in no list.
    EffectItem(const EffectItem& source, std::nullptr_t);

private:
    [[noreturn]] static void throwInvalidType();
};

// Values of items whose text form has no escapes must stay on one line, or
// the ini section they are written to breaks (and a file name could add keys
// to a project). Replaces each CR LF, CR or LF by one space and logs one WARN
// under place when anything was replaced. Returns whether it replaced.
bool replaceLineBreaks(std::wstring& text, const char* place);
// The same without a log line, for the writers' last guard.
std::string withoutLineBreaks(std::string text);

} // namespace Effect
