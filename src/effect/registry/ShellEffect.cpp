/*
 * Turns rows of one static table into effects whose items exist and can be edited although nothing
 * is drawn. The table and the choice lists of its select items are built together on first use,
 * and an effect keeps a reference to its row instead of a copy. The constructor walks the row's
 * items in order and makes one real item for each. That order matters twice: a number group takes
 * the numbers listed before it, and a select item takes the next unused choice list. New instances
 * come from the same row, so they start from its defaults.
 */
#include "effect/registry/ShellEffect.h"

#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemLayerObject.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemText.h"
#include "effect/EffectItemYUV.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "system/Exception.h"
#include "system/StringHelper.h"

#include <cwchar>

namespace Effect {

namespace {

using Kind = ShellEffect::Item::Kind;
using Item = ShellEffect::Item;
using Row = ShellEffect::Row;

constexpr std::uint8_t kInput = EffectType::Input;
constexpr std::uint8_t kOutput = EffectType::Output;
constexpr std::uint8_t kFilter = EffectType::Filter;
constexpr std::uint8_t kControl = EffectType::Control;
constexpr std::uint8_t kVideo = EffectMedia::Video;
constexpr std::uint8_t kAudio = EffectMedia::Audio;
constexpr std::uint8_t kBoth = EffectMedia::VideoAudio;
constexpr std::uint8_t kCamera = EffectMedia::Camera;
constexpr std::uint8_t kReplaceable = EffectMedia::ReplaceableControl;

// Fields not set here keep the defaults of Item, such as a step of 1 and a button share from 0 to
// 1.
Item item(Kind kind, const wchar_t* name)
{
    Item made;
    made.kind = kind;
    made.name = name;
    return made;
}

Item number(const wchar_t* name, double value, double minValue, double maxValue, double step)
{
    Item made = item(Kind::Number, name);
    made.itemKind = ItemKind::Number;
    made.value = value;
    made.minValue = minValue;
    made.maxValue = maxValue;
    made.step = step;
    return made;
}

// The state travels as 1.0 or 0.0 in the shared value field, and makeItems reads it back by
// comparing with zero.
Item check(const wchar_t* name, bool on = false)
{
    Item made = item(Kind::Check, name);
    made.value = on ? 1.0 : 0.0;
    return made;
}

Row row(const wchar_t* name, std::uint8_t type, std::uint8_t media, std::uint8_t objectClass, const wchar_t* category,
        std::vector<Item> items = {}, const wchar_t* defaultInput = nullptr)
{
    // The braces follow the member order of Row, where the default input comes before the items,
    // unlike in the parameter list. The lists start empty.
    Row made{name, type, media, objectClass, category, defaultInput, std::move(items), {}};
    // Only the two select kinds get a list, so lists are counted by select item and not by item.
    // For Number, Select, Check, SelectButton, the second item owns lists[0] and the fourth
    // lists[1]; makeItems has to count the same way.
    for (const Item& entry : made.items) {
        if (entry.kind != Kind::Select && entry.kind != Kind::SelectButton)
            continue;
        auto list = std::make_unique<EffectItemSelect::SharedList>();
        for (const auto& [value, text] : entry.choices)
            list->insert(value, text);
        made.lists.push_back(std::move(list));
    }
    return made;
}

// The built-in effects not written yet, with their kind bytes, menu
// categories (empty where the effect has none) and items in display order,
// which is also their order in files. The wipe filter's and the scene
// change's choice of wipe, which lists the transition images, comes with
// those effects.
std::vector<Row> makeRows()
{
    std::vector<Row> rows;
    // Inputs.
    // Outputs.
    // Controls (the camera, time and scene-change controls set their object
    // class apart from their media).
    // Video filters.
    return rows;
}

} // namespace

const std::vector<Row>& ShellEffect::rows()
{
    // Initialised once, even when threads race for the first call, and const afterwards. The rows
    // keep their addresses until the program ends, which the row reference in each effect depends
    // on.
    static const std::vector<Row> table = makeRows();
    return table;
}

const Row& ShellEffect::row(const wchar_t* name)
{
    // Compares the text, not the pointer, so a name from elsewhere matches too. The returned
    // reference points into the static table.
    for (const Row& candidate : rows())
        if (std::wcscmp(candidate.name, name) == 0)
            return candidate;
    throw System::makeException("Effect::ShellEffect::row", "shell effect not found",
                                System::toUtf8String(name).c_str());
}

// The row is held by reference and must outlive the effect, so pass one from the table and not a
// temporary. Member defaults are applied before the body runs, so the layer range that makeItems
// stores is not reset to null.
ShellEffect::ShellEffect(const Row& row) : EffectBase(row.name, row.type, row.media), row_(row)
{
    makeItems();
    objectClass = row.objectClass;
    category = row.category;
}

// The owned items are destroyed before the base part, so the base's item list still exists while
// they go.
ShellEffect::~ShellEffect() = default;

void ShellEffect::makeItems()
{
    // Advances only at select items, in step with how row() filled the lists.
    std::size_t listIndex = 0;
    // These pointers don't own anything; they stay valid as ownedItems_ grows because it holds
    // each item through a unique_ptr.
    std::vector<EffectItemNumber*> numbers; // for the groups, in order
    // Takes ownership and hands back the plain pointer, which callers cast to the type they have
    // just made.
    auto keep = [this](std::unique_ptr<EffectItem> made) {
        EffectItem* kept = made.get();
        ownedItems_.push_back(std::move(made));
        return kept;
    };
    for (const Item& entry : row_.items) {
        // There is no default branch, so a kind added to the enum produces no item until it gets a
        // case here.
        switch (entry.kind) {
        case Kind::Number:
        // A layer object is handled as a number, so it can also start with the play-range movement
        // and be a member of a group.
        case Kind::LayerObject: {
            std::unique_ptr<EffectItemNumber> made;
            if (entry.kind == Kind::LayerObject)
                made = std::make_unique<EffectItemLayerObject>(items, entry.name, entry.value, entry.minValue,
                                                               entry.maxValue, entry.step);
            else
                made = std::make_unique<EffectItemNumber>(items, entry.name, entry.value, entry.minValue,
                                                          entry.maxValue, entry.step, entry.itemKind);
            if (entry.playRange)
                made->setMovement(findMovement(L"再生範囲"));
            // Must come before the move into keep, which leaves made empty.
            numbers.push_back(made.get());
            keep(std::move(made));
            break;
        }
        case Kind::NumberGroup: {
            // Two or three coordinates, the number items just before it.
            const std::size_t n = numbers.size();
            // A value other than 2 means three members. The row must list at least that many
            // numbers earlier, since the unsigned indices are not checked. Numbers are never
            // removed: after three numbers a group of three takes indices 0 to 2, and after two
            // more a group of two takes 3 and 4.
            if (entry.value == 2)
                keep(std::make_unique<EffectItemNumberGroup>(
                    items, entry.name, std::initializer_list<EffectItemNumber*>{numbers[n - 2], numbers[n - 1]}));
            else
                keep(std::make_unique<EffectItemNumberGroup>(
                    items, entry.name,
                    std::initializer_list<EffectItemNumber*>{numbers[n - 3], numbers[n - 2], numbers[n - 1]}));
            break;
        }
        case Kind::Integer:
            keep(std::make_unique<EffectItemInteger>(
                items, entry.name, static_cast<std::int32_t>(entry.value), static_cast<std::int32_t>(entry.value),
                static_cast<std::int32_t>(entry.minValue), static_cast<std::int32_t>(entry.maxValue), entry.itemKind));
            break;
        case Kind::LayerRange:
            // Remembered without ownership for getLayerRange. If a row had two such items, the
            // later one would win.
            layerRange_ =
                static_cast<EffectItemInteger*>(keep(std::make_unique<EffectItemLayerRange>(items, entry.name)));
            break;
        case Kind::Scene:
            keep(std::make_unique<EffectItemScene>(items, entry.name));
            break;
        case Kind::Check:
            keep(std::make_unique<EffectItemCheck>(items, entry.name, entry.value != 0.0));
            break;
        case Kind::CheckButton:
            keep(std::make_unique<EffectItemCheckButton>(items, entry.name, entry.value != 0.0, entry.left,
                                                         entry.right));
            break;
        case Kind::Color: {
            const auto rgb = static_cast<std::int32_t>(entry.value);
            // A negative value means no colour: the channels become 0 and the unset flag carries
            // the meaning. Otherwise 0xFF8000 splits into red 255, green 128 and blue 0.
            const auto bits = static_cast<std::uint32_t>(rgb < 0 ? 0 : rgb);
            auto* made = static_cast<EffectItemColor*>(keep(std::make_unique<EffectItemColor>(
                items, entry.name, (bits >> 16) & 0xFF, (bits >> 8) & 0xFF, bits & 0xFF, entry.itemKind)));
            made->unset = rgb < 0;
            break;
        }
        case Kind::Text:
            keep(std::make_unique<EffectItemText>(items, entry.name, L""));
            break;
        case Kind::Select:
            keep(std::make_unique<EffectItemSelect>(items, entry.name, static_cast<std::int32_t>(entry.value),
                                                    *row_.lists[listIndex++]));
            break;
        case Kind::SelectButton:
            keep(std::make_unique<EffectItemSelectButton>(items, entry.name, static_cast<std::int32_t>(entry.value),
                                                          *row_.lists[listIndex++], entry.left, entry.right));
            break;
        case Kind::FontSelect:
            keep(std::make_unique<EffectItemFontSelect>(items, entry.name, nullptr));
            break;
        case Kind::FigureSelect:
            keep(std::make_unique<EffectItemFigureSelect>(items, entry.name, entry.text, entry.itemKind));
            break;
        case Kind::MaskSelect:
            keep(std::make_unique<EffectItemMaskSelect>(items, entry.name));
            break;
        case Kind::File:
            keep(std::make_unique<EffectItemFile>(items, entry.name, entry.text, L""));
            break;
        case Kind::Button:
            keep(std::make_unique<EffectItemButton>(items, entry.name, entry.left, entry.right));
            break;
        case Kind::YUV:
            keep(std::make_unique<EffectItemYUV>(items, entry.name));
            break;
        }
    }
}

// Builds from the row and not from this instance, so values edited here do not carry over.
std::shared_ptr<EffectBase> ShellEffect::create()
{
    return std::make_shared<ShellEffect>(row_);
}

const EffectDefine* ShellEffect::getDefaultInput()
{
    if (!row_.defaultInput)
        return nullptr;
    // Looked up on each call, so the input may be registered after this effect. A named input that
    // is not registered makes findEffect throw; null comes back only for a row without an input or
    // when no registry exists.
    EffectService* service = EffectService::current();
    return service ? &service->findEffect(row_.defaultInput) : nullptr;
}

} // namespace Effect
