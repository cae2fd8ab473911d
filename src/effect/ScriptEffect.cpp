/*
 * Turns the directive lines of a script text into the parameter items of an effect and connects
 * the effect with the script engine that runs it. setScriptText stores the record in the resource,
 * then makeScriptParams lets ScriptHeaderReader walk the text, and addParameter takes ownership of
 * each item it makes. An effect made from a prototype shares that resource and builds its own
 * items from the recorded parameter order, so the prototype's items must still exist at that
 * moment. Anchor drags write back into track and table items; shaders are compiled from the same
 * text on first lookup.
 */
#include "effect/ScriptEffect.h"

#include "anchor/AnchorEvent.h"
#include "component/EffectSetting.h"
#include "edit/Object.h"

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptShaderTable.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Effect {

ScriptEffect::ScriptEffect(const wchar_t* name, std::uint8_t type, std::uint8_t media) : EffectBase(name, type, media)
{
    objectClass = media;
}

ScriptEffect::~ScriptEffect() = default;

// Gives this effect a fresh, empty resource. Effects that share the former one keep it, because
// the pointer is replaced here and the object behind it is left alone.
void ScriptEffect::createResource()
{
    commonResource = std::make_shared<CommonResource>();
}

namespace {

// A new item of the prototype item's kind with its values, for an effect
// made from the prototype.
std::unique_ptr<EffectItem> copyParameterItem(EffectItem::ItemList& owner, const EffectItem& source)
{
    switch (source.kind) {
    case ItemKind::Number: {
        const auto& number = source.to<EffectItemNumber>();
        // The item holds whole numbers scaled by the denominator while its constructor takes real
        // values, so each one is divided back: with denominator 100 a stored default of 250 is
        // passed as 2.5 and the step as 0.01. The default is copied, not the section values the
        // prototype has now.
        const double denominator = number.denominator;
        return std::make_unique<EffectItemNumber>(owner, number.name, number.defaultValue / denominator,
                                                  number.minValue / denominator, number.maxValue / denominator,
                                                  1.0 / denominator);
    }
    case ItemKind::Check:
        return std::make_unique<EffectItemCheck>(owner, source.name, source.to<EffectItemCheck>().value);
    case ItemKind::Text:
        return std::make_unique<EffectItemText>(owner, source.name, source.to<EffectItemText>().text);
    // One item class serves all three kinds, so the kind travels with the text. Without it a table
    // would no longer be found by tableItem, which tests for ScriptTable.
    case ItemKind::String:
    case ItemKind::ScriptRaw:
    case ItemKind::ScriptTable:
        return std::make_unique<EffectItemString>(owner, source.name, source.to<EffectItemString>().text, source.kind);
    case ItemKind::File: {
        const auto& file = source.to<EffectItemFile>();
        return std::make_unique<EffectItemFile>(owner, file.name, file.filter, file.path);
    }
    case ItemKind::Color:
    case ItemKind::ColorUnset: {
        const auto& color = source.to<EffectItemColor>();
        auto made =
            std::make_unique<EffectItemColor>(owner, color.name, color.red, color.green, color.blue, source.kind);
        // The flag is derived from the components, not copied: a colour of this kind counts as
        // unset only while it is black, which is how addColor makes it. With red 1 the copy is a
        // set colour.
        if (source.kind == ItemKind::ColorUnset)
            made->unset = color.red == 0 && color.green == 0 && color.blue == 0;
        return made;
    }
    case ItemKind::Select: {
        const auto& select = source.to<EffectItemSelect>();
        if (select.listOwner)
            return std::make_unique<EffectItemSelect>(owner, select.name, select.value, select.listOwner);
        return std::make_unique<EffectItemSelect>(owner, select.name, select.value, *select.list);
    }
    case ItemKind::FontSelect: {
        const auto& font = source.to<EffectItemFontSelect>();
        // The item keeps a number but the constructor wants the font's name, so the number is
        // looked up in the item's own list. A number missing there throws, which ends
        // shareResource with the earlier parameters already added.
        const auto found = font.list->names.find(font.value);
        if (found == font.list->names.end())
            throw std::out_of_range("invalid map<K, T> key");
        return std::make_unique<EffectItemFontSelect>(owner, font.name, found->second);
    }
    case ItemKind::ScriptFigureSelect: {
        const auto& figure = source.to<EffectItemFigureSelect>();
        // A negative index marks a figure that is not in the list. It has no name to look up, so
        // the item is made without one and then receives the path and the index directly.
        if (figure.index < 0) {
            auto made = std::make_unique<EffectItemFigureSelect>(owner, figure.name, nullptr, source.kind);
            made->path = figure.path;
            made->index = figure.index;
            return made;
        }
        const auto found = figure.list->names.find(figure.index);
        if (found == figure.list->names.end())
            throw std::out_of_range("invalid map<K, T> key");
        return std::make_unique<EffectItemFigureSelect>(owner, figure.name, found->second, source.kind);
    }
    default:
        // A kind without a case throws instead of being skipped; a silently dropped parameter
        // would leave the copy with fewer items than its prototype.
        throw System::makeException("Effect::ScriptEffect::shareResource", "not implement.", nullptr);
    }
}

// Strips the space character only; tabs and other white space stay part of the token.
std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Splits at every separator.
std::vector<std::string_view> splitAll(std::string_view text, char separator)
{
    // The result has one part more than there are separators, so it is never empty: "A=1" gives
    // two parts, "A" one and "A=1=2" three. readSelect relies on that count to recognise a
    // well-formed pair.
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Covers fields left out of a directive: an empty token means 0, and only text with content
// reaches the number parser.
std::int32_t intOrZero(std::string_view text)
{
    return text.empty() ? 0 : System::textToInt(text);
}

double doubleOrZero(std::string_view text)
{
    return text.empty() ? 0.0 : System::textToDouble(text);
}

// One directive line read token by token.
class Tokens {
public:
    // The start is clamped to the line length, so at_ never passes the end and substr cannot
    // throw. Only a view is kept: the text behind the line must outlive this object and the tokens
    // it returns.
    Tokens(std::string_view line, std::size_t from) : line_(line), at_(std::min(from, line.size())) {}

    // Leading spaces skipped, the text up to the first of separators (or the
    // line's end) without its trailing spaces; the separator is consumed.
    std::string_view next(const char* separators)
    {
        while (at_ < line_.size() && line_[at_] == ' ')
            ++at_;
        return trimSpaces(raw(separators));
    }
    // The text up to the separator exactly as written.
    std::string_view raw(const char* separators)
    {
        // Each character of separators ends the token on its own. An empty set matches nothing, so
        // the token then runs to the end of the line.
        const std::size_t end = std::min(line_.find_first_of(separators, at_), line_.size());
        const std::string_view token = line_.substr(at_, end - at_);
        // At the end of the line the position stays there, so further calls return empty tokens.
        // For "1,2" the calls give "1", "2", then empty again and again; the reading loops stop on
        // that, and omitted fields fall back to their defaults.
        at_ = end < line_.size() ? end + 1 : end;
        return token;
    }
    std::string_view rest() const { return line_.substr(at_); }

private:
    std::string_view line_;
    std::size_t at_;
};

// The text after the first ":" of a line, exactly as written.
std::string_view afterColon(std::string_view line)
{
    // Only the first colon divides, so a value may contain colons itself. A line without one gives
    // an empty value.
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

} // namespace

// Reads the directives of one script text into its effect.
class ScriptHeaderReader {
public:
    // label may be null when the caller does not want the "--label" text. The effect must have its
    // resource already, since resource() dereferences it unchecked.
    ScriptHeaderReader(ScriptEffect& effect, std::wstring* label) : effect_(effect), label_(label) {}

    // Goes through the text line by line with views into it, so the text must not change during
    // the walk. Only lines that begin with "--" in their first column count; an indented directive
    // is passed over as ordinary script code.
    void readAll(std::string_view text)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find_first_of("\r\n", at);
            if (end == std::string_view::npos)
                end = text.size();
            std::size_t next = afterLineEnd(text, end);
            const std::string_view line = text.substr(at, end - at);
            // This test must come before the one for "--", which a block comment also satisfies.
            // When the closing "]]" is found, reading resumes on the line after it, so whatever
            // follows "]]" on its own line is skipped too. A block without a closing mark skips
            // just its first line.
            if (line.substr(0, 4) == "--[[") {
                // Directives inside a block comment are not read.
                const std::size_t close = text.find("]]", at + 4);
                if (close != std::string_view::npos) {
                    std::size_t closeEnd = text.find_first_of("\r\n", close);
                    next = closeEnd == std::string_view::npos ? text.size() : afterLineEnd(text, closeEnd);
                }
            } else if (line.substr(0, 2) == "--") {
                readDirective(line);
            }
            at = next;
        }
    }

private:
    static std::size_t afterLineEnd(std::string_view text, std::size_t end)
    {
        // Treats "\r\n" as one line end: in "a\r\nb" the end is at 1 and the next line starts at
        // 3. A lone "\r" or "\n" advances by one.
        if (end >= text.size())
            return text.size();
        return (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? end + 2 : end + 1;
    }

    // The named words are tried first, by prefix, which is what lets a digit follow the word as in
    // "--track0". No word in the list is a prefix of another, so their order does not matter. A
    // line that matches nothing is an ordinary Lua comment and is ignored.
    void readDirective(std::string_view line)
    {
        static constexpr std::string_view kNamed[] = {"--track",  "--check", "--color", "--file",  "--font",
                                                      "--figure", "--value", "--text",  "--select"};
        for (std::string_view word : kNamed) {
            if (line.substr(0, word.size()) != word)
                continue;
            // "--word@name:" names the parameter name; otherwise the name
            // runs from after "--", so it holds the directive word.
            const bool local = line.size() > word.size() && line[word.size()] == '@';
            // In "--color@line:" the name starts after the "@" and is "line"; in "--track0:" it
            // starts after the dashes and is "track0".
            Tokens tokens(line, local ? word.size() + 1 : 2);
            const std::string name(tokens.next(":"));
            const bool field = word == "--track" || word == "--check";
            // Tracks and checks without "@" keep the bare name as key, and getTrackItem depends on
            // this when it looks up "track0". The others are marked: "--track@size:" gives "@local
            // size" and "--file:" gives "@local file". tableItem tries both forms.
            const std::string key = field && !local ? name : "@local " + name;
            readNamed(word, key, tokens);
            return;
        }
        if (line.substr(0, 8) == "--dialog")
            readDialog(afterColon(line));
        else if (line.substr(0, 7) == "--param")
            readParam(afterColon(line));
        else if (line.substr(0, 8) == "--script")
            bindEngine(std::string(afterColon(line)));
        else if (line.substr(0, 7) == "--label") {
            if (label_)
                *label_ = System::toWideString(afterColon(line));
        } else if (line.substr(0, 13) == "--information")
            resource().information = System::toWideString(afterColon(line));
    }

    // The tokens stand just behind the colon here, and each branch consumes its fields in the
    // order they are written. The calls to next must therefore stay in sequence as separate
    // statements; as arguments of one call their order would not be fixed.
    void readNamed(std::string_view word, const std::string& key, Tokens& tokens)
    {
        EffectItem::ItemList& items = effect_.items;
        if (word == "--track") {
            const std::wstring label = System::toWideString(tokens.next(","));
            const double minValue = doubleOrZero(tokens.next(","));
            const double maxValue = doubleOrZero(tokens.next(","));
            const double defaultValue = doubleOrZero(tokens.next(","));
            // The directive lists minimum, maximum, default and step, while the item's constructor
            // takes the default first. "--track0:Size,0,100,50" gives the range 0 to 100 with
            // default 50 and an empty step.
            const std::string_view stepText = tokens.next("");
            // An empty step is 0.1 as a 32-bit float.
            const double step = stepText.empty() ? static_cast<double>(0.1f) : System::textToDouble(stepText);
            add(key, std::make_unique<EffectItemNumber>(items, label, defaultValue, minValue, maxValue, step));
        } else if (word == "--check") {
            const std::wstring label = System::toWideString(tokens.next(","));
            const bool value = intOrZero(tokens.next(",")) != 0;
            add(key, std::make_unique<EffectItemCheck>(items, label, value));
        } else if (word == "--color") {
            // The label is optional, and a second field decides which form it is: "Line,ff0000"
            // has label and value, while a lone "ff0000" is the value and gets the standard label.
            const std::string_view first = tokens.next(",");
            const std::string_view second = tokens.next(",");
            const bool labelled = !second.empty();
            addColor(key, labelled ? System::toWideString(first) : std::wstring(L"色"), labelled ? second : first);
        } else if (word == "--file") {
            std::wstring label = System::toWideString(tokens.next(","));
            effect_.addFileItem(key, label.empty() ? std::wstring(L"ファイル") : label, std::wstring());
        } else if (word == "--font") {
            const std::wstring label = System::toWideString(tokens.next(","));
            const std::wstring font = System::toWideString(tokens.next(","));
            add(key, std::make_unique<EffectItemFontSelect>(items, label, font.empty() ? nullptr : font.c_str()));
        } else if (word == "--figure") {
            const std::wstring label = System::toWideString(tokens.next(","));
            const std::wstring figure = System::toWideString(tokens.next(","));
            add(key, std::make_unique<EffectItemFigureSelect>(items, label, figure.empty() ? nullptr : figure.c_str(),
                                                              ItemKind::ScriptFigureSelect));
        } else if (word == "--value") {
            const std::wstring label = System::toWideString(tokens.next(","));
            // The value ends at ";" and not at ",", so a table such as "{1,2,3}" arrives in one
            // piece.
            addValue(key, label, System::toWideString(tokens.next(";")));
        } else if (word == "--text") {
            const std::wstring label = System::toWideString(tokens.next(","));
            std::wstring text = System::toWideString(tokens.next(";"));
            // Turns each backslash followed by "n" into a real line break, as a directive cannot
            // span lines. Two characters become one, so the search goes on at the next position,
            // right behind the inserted break.
            for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
                text.replace(at, 2, L"\n");
            effect_.addTextItem(key, label, std::move(text));
        } else {
            readSelect(key, tokens);
        }
    }

    // Reads a label with an optional default, then name=value entries. "Mode=2,A=1,B=2" gives the
    // label "Mode" with 2 chosen. In "Mode,A=1,B=2" the default is 0, which no entry has, so the
    // list's first value is taken; were there an entry "C=0", 0 would stay.
    void readSelect(const std::string& key, Tokens& tokens)
    {
        const std::string_view head = tokens.next(",");
        const std::vector<std::string_view> headParts = splitAll(head, '=');
        std::wstring label = System::toWideString(head);
        std::int32_t value = 0;
        // Only exactly one "=" separates a default from the label. Otherwise the whole head
        // remains the label and the default is 0.
        if (headParts.size() == 2) {
            label = System::toWideString(headParts[0]);
            value = intOrZero(headParts[1]);
        }
        auto list = std::make_shared<EffectItemSelect::SharedList>();
        while (true) {
            const std::string_view entry = tokens.next(",");
            // The first empty or malformed entry ends the list, and entries behind it are not
            // read.
            if (entry.empty())
                break;
            const std::vector<std::string_view> parts = splitAll(entry, '=');
            if (parts.size() != 2)
                break;
            list->addItem(intOrZero(parts[1]), System::toWideString(parts[0]));
        }
        // Without entries the default stays as read (0 when none was given).
        if (!list->names.empty() && !list->hasValue(value))
            value = list->firstValue();
        add(key, std::make_unique<EffectItemSelect>(effect_.items, label, value, list));
    }

    // Reads a run of "label,variable=value;" groups until the label or the variable comes out
    // empty, which also happens at the end of the text. Values end at ";", so they may contain
    // commas.
    void readDialog(std::string_view entries)
    {
        Tokens tokens(entries, 0);
        while (true) {
            std::string_view label = tokens.next(",");
            if (label.empty())
                return;
            std::string_view variable = tokens.raw("=");
            if (variable.empty())
                return;
            // The Lua keyword is dropped from the key: "local size" becomes "size". It is matched
            // at the very start of the variable, which is taken as written, spaces included.
            if (variable.substr(0, 6) == "local ")
                variable.remove_prefix(6);
            const std::string_view value = tokens.next(";");
            // The last four characters of the label choose the item kind, and a shorter label
            // cannot have a suffix. "Fill/col,c=ff0000;" makes a colour labelled "Fill" under the
            // key "@c", while "Size,s=10;" makes a plain value under "s".
            const std::string_view suffix = label.size() >= 4 ? label.substr(label.size() - 4) : std::string_view();
            const std::string name(variable);
            if (suffix == "/chk" || suffix == "/col" || suffix == "/fig") {
                label.remove_suffix(4);
                const std::wstring wideLabel = System::toWideString(label);
                if (suffix == "/chk")
                    add("@" + name, std::make_unique<EffectItemCheck>(effect_.items, wideLabel, intOrZero(value) != 0));
                else if (suffix == "/col")
                    add("@" + name, makeColor(wideLabel, System::textToInt(unquoted(value), 16), ItemKind::Color));
                else {
                    const std::wstring figure = System::toWideString(unquoted(value));
                    add("@" + name, std::make_unique<EffectItemFigureSelect>(effect_.items, wideLabel,
                                                                             figure.empty() ? nullptr : figure.c_str(),
                                                                             ItemKind::ScriptFigureSelect));
                }
            } else {
                addValue(name, System::toWideString(label), System::toWideString(value));
            }
        }
    }

    // Like the dialog form but without labels: "a=1;b=2" gives the items "a" and "b", each
    // labelled with its own name. An empty name ends the loop.
    void readParam(std::string_view entries)
    {
        Tokens tokens(entries, 0);
        while (true) {
            const std::string_view name = tokens.raw("=");
            if (name.empty())
                return;
            const std::string_view value = tokens.next(";");
            addValue(std::string(name), System::toWideString(name), System::toWideString(value));
        }
    }

    // An engine found here takes precedence, because makeScriptParams sets the default engine only
    // when none is bound. If there is no script service, the exception ends the reading of the
    // header at this line.
    void bindEngine(const std::string& engineName)
    {
        Plugin::ScriptService* service = effect_.getScriptService();
        if (service == nullptr)
            throw System::makeException("Plugin::ScriptService::findScriptPlugin", "not found script plugin.",
                                        engineName.c_str());
        resource().engine = service->findScriptPlugin(engineName.c_str());
    }

    static std::string_view unquoted(std::string_view text)
    {
        // The length test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            return text.substr(1, text.size() - 2);
        return text;
    }

    // Takes the colour packed as red, green, blue from high to low; each cast keeps the low eight
    // bits. 0x123456 gives red 0x12, green 0x34 and blue 0x56.
    std::unique_ptr<EffectItemColor> makeColor(const std::wstring& label, std::int32_t rgb, std::uint8_t kind)
    {
        return std::make_unique<EffectItemColor>(effect_.items, label, static_cast<std::uint8_t>(rgb >> 16),
                                                 static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
                                                 kind);
    }

    void addColor(const std::string& key, const std::wstring& label, std::string_view value)
    {
        // No colour is stored as black with the unset flag. copyParameterItem reads the flag back
        // from the black components, so the 0 passed here matters.
        if (value.empty() || value == "nil") {
            auto none = makeColor(label, 0, ItemKind::ColorUnset);
            none->unset = true;
            add(key, std::move(none));
            return;
        }
        add(key, makeColor(label, System::textToInt(value, 16), ItemKind::Color));
    }

    // "\"text\"" a string (kind 5), "{…}" a table constructor (kind 101),
    // anything else an expression (kind 100).
    void addValue(const std::string& key, const std::wstring& label, const std::wstring& value)
    {
        // The outer quotes or braces are removed and the kind remembers them: "{1,2}" is kept as
        // the text "1,2" of kind ScriptTable. getTableValues and setTableValues work on that form
        // without braces. The length test keeps a single character from serving as both ends.
        std::uint8_t kind = ItemKind::ScriptRaw;
        std::wstring text = value;
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
            kind = ItemKind::String;
            text = value.substr(1, value.size() - 2);
        } else if (value.size() >= 2 && value.front() == L'{' && value.back() == L'}') {
            kind = ItemKind::ScriptTable;
            text = value.substr(1, value.size() - 2);
        }
        add(key, std::make_unique<EffectItemString>(effect_.items, label, std::move(text), kind));
    }

    void add(const std::string& key, std::unique_ptr<EffectItem> item) { effect_.addParameter(key, std::move(item)); }
    ScriptDefinition& resource() { return *effect_.commonResource; }

    ScriptEffect& effect_;
    std::wstring* label_;
};

// Adopts the prototype's resource and builds matching items for this effect. Each effect gets
// items of its own, so changing a value in one leaves the other's alone; text, engine and shader
// table are common to both.
void ScriptEffect::shareResource(EffectBase& prototype)
{
    // The exact type must match, not just a common base, which is also what makes the static_cast
    // below valid.
    if (typeid(prototype) != typeid(*this))
        return;
    auto& source = static_cast<ScriptEffect&>(prototype);
    // The registry's createEffect shares again what create() shared.
    if (!source.commonResource || source.commonResource == commonResource || &source == this)
        return;
    commonResource = source.commonResource;
    // name is a bare pointer into the resource's string. It stays valid because this effect holds
    // the resource, and as long as that string is not replaced.
    if (!commonResource->name.empty())
        name = commonResource->name.c_str();
    // Recording is switched off because the order list belongs to the shared resource: appending
    // to it would change the very vector this loop walks and list the parameters twice for the
    // next effect.
    for (const auto& [key, held] : commonResource->parameterOrder)
        addParameter(key, copyParameterItem(items, *held), false);
}

// Fills the resource in place, so effects already sharing it see the new text as well. The name is
// pointed at the stored string before the parameters are made, since the warning of
// makeScriptParams prints it.
void ScriptEffect::setScriptText(ScriptRecord&& record, std::wstring folder, std::wstring* label,
                                 const char* defaultEngine)
{
    if (!commonResource)
        createResource();
    commonResource->name = std::move(record.name);
    commonResource->text = std::move(record.text);
    commonResource->folder = std::move(folder);
    name = commonResource->name.c_str();
    makeScriptParams(label, defaultEngine);
}

void ScriptDefinition::createShaderList()
{
    // Installed before compiling: a failure still leaves a built table, so a
    // broken block is not compiled again on every lookup.
    shaderTable = std::make_shared<ScriptShaderTable>();
    try {
        shaderTable->compileBlocks(text, System::toUtf8String(folder), System::toUtf8String(name));
    } catch (const std::exception& error) {
        // "faild" is the text users and log readers know; kept as spelt.
        System::Log::warn("Effect::ScriptEffect::CommonResource::createShaderList", "script shader load faild [%s]\n%s",
                          System::toUtf8String(name).c_str(), error.what());
    }
}

// Compiling waits for the first lookup of either shader kind, so a script that never asks for a
// shader costs nothing. Later lookups use the same table until setScriptSource drops it.
Media::PixelShader* ScriptDefinition::findPixelShader(const std::string& blockName)
{
    if (!shaderTable)
        createShaderList();
    return shaderTable->findPixelShader(blockName);
}

Media::ComputeShader* ScriptDefinition::findComputeShader(const std::string& blockName)
{
    if (!shaderTable)
        createShaderList();
    return shaderTable->findComputeShader(blockName);
}

// Replaces the text only: the directives are not read again, so parameters, name and engine stay
// as they are. The shader table is dropped because it was built from the old text; the next lookup
// compiles the new one. All effects sharing the resource are affected.
void ScriptEffect::setScriptSource(ScriptRecord&& record)
{
    if (!commonResource)
        createResource();
    commonResource->text = std::move(record.text);
    commonResource->shaderTable.reset();
}

// Takes ownership of the item and returns it as a plain pointer, fetched before the move empties
// the unique_ptr. With record set, the key and that pointer are also noted for shareResource.
EffectItem* ScriptEffect::addParameter(const std::string& key, std::unique_ptr<EffectItem> item, bool record)
{
    EffectItem* made = item.get();
    if (record && commonResource)
        commonResource->parameterOrder.emplace_back(key, made);
    // The first item under a key wins every lookup. A later one is still kept alive, because the
    // recorded order may point to it and the caller receives its address. Duplicates are recorded
    // too, so a copied effect ends up with the same item in the map.
    if (parameterMap.count(key) != 0)
        shadowedItems_.push_back(std::move(item));
    else
        parameterMap.emplace(key, std::move(item));
    return made;
}

void ScriptEffect::addFileItem(const std::string& key, std::wstring label, std::wstring path)
{
    addParameter(key, std::make_unique<EffectItemFile>(items, std::move(label), EffectItemFile::kAllFileFilter,
                                                       std::move(path)));
}

void ScriptEffect::addTextItem(const std::string& key, std::wstring label, std::wstring text)
{
    addParameter(key, std::make_unique<EffectItemText>(items, std::move(label), std::move(text)));
}

// An exception while reading is logged and not passed on: the items made before it stay, and the
// rest of the header is skipped. The script then still gets an engine below.
void ScriptEffect::makeScriptParams(std::wstring* label, const char* defaultEngine)
{
    if (!commonResource)
        createResource();
    try {
        ScriptHeaderReader reader(*this, label);
        reader.readAll(commonResource->text);
    } catch (const std::exception& error) {
        // "faild" is the text users and log readers know; kept as spelt.
        System::Log::warn("Effect::ScriptEffect::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8String(name ? name : L"").c_str(), error.what());
    }
    // Applies when the header named no engine or reading stopped before it did. Without a service
    // the engine stays empty and makeRunInstance throws. This lookup is outside the try block, so
    // its exceptions reach the caller.
    if (!commonResource->engine)
        if (Plugin::ScriptService* service = getScriptService())
            commonResource->engine = service->findScriptPlugin(defaultEngine);
}

namespace {

// Finds a table by its script name under either key form: "pts" from a dialog or "@local pts" from
// "--value@pts:". The bare key is tried first, but an item of another kind there does not hide a
// local table.
EffectItem* tableItem(const ScriptEffect::ParameterMap& map, const std::string& name)
{
    for (const std::string& key : {name, "@local " + name}) {
        const auto found = map.find(key);
        if (found != map.end() && found->second && found->second->kind == ItemKind::ScriptTable)
            return found->second.get();
    }
    return nullptr;
}

} // namespace

namespace {

// The dimension flag of an anchor with three coordinates per point (two
// otherwise).
constexpr std::uint32_t kAnchorThreeDimensions = 0x1000000;

} // namespace

// Returns false only for events other than a drag step. A drag step counts as handled even when it
// moves nothing, for instance when the cursor cannot be unprojected; the current point is then
// unchanged, so the next step covers the missed distance.
bool ScriptEffect::anchorEvent(Anchor::AnchorEvent& event)
{
    if (event.type != Anchor::AnchorEvent::DragStep)
        return false;
    const std::optional<Anchor::Float4> point = event.unprojectCursor(
        event.startPoint, event.matrix, static_cast<float>(event.offsetX), static_cast<float>(event.offsetY));
    if (!point)
        return true;
    const int dimensions = (event.flags & kAnchorThreeDimensions) != 0 ? 3 : 2;
    double delta[3] = {};
    for (int axis = 0; axis < dimensions; ++axis) {
        // The cursor position is worked out from the start point with the total offset, but the
        // values need the change since the last step. Hence the current point is subtracted first
        // and then moved up: going from 10 to 12 to 15 gives 2 and 3, not 2 and 5.
        delta[axis] = (*point)[axis] - event.currentPoint[axis];
        event.currentPoint[axis] = (*point)[axis];
    }
    if (event.name == "track") {
        if (!event.object)
            return true;
        // Axis 0, 1 and 2 move "track0", "track1" and "track2"; an axis without a number track is
        // left out.
        for (int axis = 0; axis < dimensions; ++axis)
            if (EffectItemNumber* track = getTrackItem(axis))
                track->addSectionValue(*event.object, event.id, delta[axis]);
        return true;
    }
    // A handle of a table carries its point index as id and the number of
    // values obj.setanchor gave the table as index: the table takes that
    // length (new values 0) before the point moves.
    if (!tableItem(parameterMap, event.name))
        return true;
    std::vector<float> values = getTableValues(event.name);
    // A negative count is taken as 0. The table then has no room for the point and the check below
    // ends the step without writing.
    values.resize(static_cast<std::size_t>(std::max(event.index, 0)), 0.0f);
    // Points lie one after another in the flat table. Point 2 with two coordinates uses values 4
    // and 5, so the table needs at least six values; otherwise the text stays untouched.
    const std::size_t first = static_cast<std::size_t>(std::max(event.id, 0)) * dimensions;
    if (first + dimensions > values.size())
        return true;
    for (int axis = 0; axis < dimensions; ++axis)
        values[first + axis] += static_cast<float>(delta[axis]);
    setTableValues(event.name, values);
    return true;
}

// Returns m times n values, point by point: all n tracks of point 0, then those of point 1. Point
// 0 is the start of the object, the following points are its section boundaries, and points beyond
// the last boundary take the final value.
std::vector<float> ScriptEffect::getTrackPointValues(const Render::RenderObject& render, std::int32_t n,
                                                     std::int32_t m) const
{
    std::vector<float> values;
    const Edit::Object* object = render.object;
    const std::int32_t boundaries = object ? static_cast<std::int32_t>(object->sectionOffsets.size()) : 0;
    for (std::int32_t i = 0; i < m; ++i) {
        for (std::int32_t track = 0; track < n; ++track) {
            const EffectItemNumber* item = getTrackItem(track);
            // A missing track still contributes a 0, so the positions of the other values in the
            // flat result hold. This includes each track index above 2, for which getTrackItem
            // returns null.
            if (item == nullptr || item->values.empty()) {
                values.push_back(0.0f);
                continue;
            }
            const auto stored = [item](std::size_t index) {
                return static_cast<float>(static_cast<double>(item->values[index]) / item->denominator);
            };
            const std::size_t count = item->values.size();
            // With two boundaries and four stored values, points 0 to 3 read values 0 to 3
            // directly: start, both boundaries and end. With another count the track is evaluated
            // at the boundary's position. Without an object there are no boundaries, so point 1
            // onwards takes the last value and the null object is never reached.
            if (i == 0 || count < 2)
                values.push_back(stored(0));
            else if (i > boundaries)
                values.push_back(stored(count - 1));
            else if (count == static_cast<std::size_t>(boundaries) + 2)
                values.push_back(stored(static_cast<std::size_t>(i)));
            else
                values.push_back(static_cast<float>(item->getSectionValue(
                    render, object->start + object->sectionOffsets[static_cast<std::size_t>(i - 1)])));
        }
    }
    return values;
}

// Only the bare keys "track0" to "track2" are reached, so a track declared with "@" is not among
// them. The kind is checked as well, since a dialog or param variable could occupy the same key.
EffectItemNumber* ScriptEffect::getTrackItem(std::int32_t index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    const auto found = parameterMap.find("track" + std::to_string(index));
    if (found == parameterMap.end() || !found->second || found->second->kind != ItemKind::Number)
        return nullptr;
    return dynamic_cast<EffectItemNumber*>(found->second.get());
}

// Returns an empty list when there is no such table. The stored text has no braces, so it can be
// split at the commas: "1,,a,4" gives 1, 0 and 4.
std::vector<float> ScriptEffect::getTableValues(const std::string& name) const
{
    std::vector<float> values;
    EffectItem* item = tableItem(parameterMap, name);
    if (item == nullptr)
        return values;
    const std::string text = System::toUtf8String(item->to<EffectItemString>().text);
    const std::string_view all(text);
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = all.find(',', at);
        const std::string_view piece = all.substr(at, comma == std::string_view::npos ? comma : comma - at);
        // An empty piece is no value: "{}", a cleared field and the trailing
        // comma of "{1,2,}" give none, as Lua reads them, and the caller pads.
        // A piece that is no number (a Lua expression) counts as 0, so the
        // values after it keep their places.
        if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            double value = 0.0;
            try {
                value = System::textToDouble(piece);
            } catch (const std::exception&) {
            }
            values.push_back(static_cast<float>(value));
        }
        if (comma == std::string_view::npos)
            break;
        // After a trailing comma this equals the text length, which find and substr still accept;
        // the empty piece then ends the loop.
        at = comma + 1;
    }
    return values;
}

// Writes the list back without braces, the form getTableValues reads. Every value is rewritten
// with two decimals, so 1 and 2.346 become "1.00,2.35", and an expression that was read as 0 is
// replaced by "0.00".
void ScriptEffect::setTableValues(const std::string& name, const std::vector<float>& values)
{
    EffectItem* item = tableItem(parameterMap, name);
    if (item == nullptr)
        return;
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            text += ',';
        // "%1.2f" without regard to the locale.
        char buffer[64];
        // The largest float needs 39 digits, and with sign, point and two decimals that is 43
        // characters, so the buffer always suffices and the result needs no error check.
        const auto written =
            std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(values[i]), std::chars_format::fixed, 2);
        text.append(buffer, written.ptr);
    }
    item->to<EffectItemString>().text = System::toWideString(text);
}

// The engine is missing when neither the header nor the default name supplied one. The exception
// is thrown here, at the run, since loading the script goes on without an engine.
std::unique_ptr<Plugin::ScriptPluginInstance> ScriptEffect::makeRunInstance(Render::RenderObject* object)
{
    if (!commonResource || !commonResource->engine)
        throw System::makeException("Effect::ScriptEffect::makeRunInstance", "not found script plugin.", nullptr);
    return commonResource->engine->createEffectInstance(*this, object);
}

namespace {

// The order of the item list decides: with several file items, the first one receives dropped
// files and answers the events.
EffectItem* firstFileItem(const EffectBase::ItemList& items)
{
    for (EffectItem* item : items)
        if (item->kind == ItemKind::File)
            return item;
    return nullptr;
}

} // namespace

EffectItem* ScriptEffectDropFile::findFileItem() const
{
    return firstFileItem(items);
}

// The arguments are not examined: whether a file is taken depends only on the effect having a file
// item to store it in.
bool ScriptEffectDropFile::acceptFile(std::int32_t, const std::wstring&)
{
    return findFileItem() != nullptr;
}

bool ScriptEffectDropFile::itemEvent(ItemEvent& event)
{
    return answerFileItemEvent(items, event);
}

// Works on the passed item list alone, with no member of the effect. True means the event was
// answered; without a file item, or for other event types, the result is false.
bool ScriptEffectDropFile::answerFileItemEvent(const ItemList& items, ItemEvent& event)
{
    EffectItem* file = firstFileItem(items);
    if (file == nullptr)
        return false;
    if (event.type == 100) {
        const std::wstring* path = file->getFilePath();
        Window::ToolTips::showAtCursor(path != nullptr ? *path : std::wstring(), -1);
        return true;
    }
    // For this type the value carries the address of a null-terminated wide string with the new
    // path, so zero cannot be used and leaves the event unanswered.
    if (event.type != 2 || !event.value)
        return false;
    file->setFilePath(reinterpret_cast<const wchar_t*>(event.value));
    return true;
}

void ScriptEffectDropFile::installFileItemHover(const ItemList& items, Component::EffectSetting& setting)
{
    if (Component::EffectItemBaseControl* control = setting.findItemControl(firstFileItem(items)))
        control->setUpdateEvent();
}

// The base set-up runs first, and only then is the file item's control looked up in the setting;
// when the lookup returns null, nothing more is done.
void ScriptEffectDropFile::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    installFileItemHover(items, setting);
}

} // namespace Effect
