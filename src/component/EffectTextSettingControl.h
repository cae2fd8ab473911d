#pragma once

// The editor of the text editor pane: a multi-line text edit bound to the
// text item of one text object (see EffectTextSettingComponent). Every
// change the user makes is written into the item as one undo step
// (commitText). It offers:
// - the tag menu of the text input's control tags; a tag chosen over a
//   selection wraps it with the tag and its closing tag;
// - Ctrl+Space: inside a colour tag the preset colour menu for its first or
//   second colour, inside a font tag ("<@…>" its first field, "<s…>" its
//   second) the font menu; anywhere else the tag menu;
// - the user's undo and redo keys: the undo limited to the bound item;
// - dropped ".txt" files: their text at the caret.
// Variation selectors (U+FE00 to U+FE0F) are refused. Disabled and empty
// while unbound. Main thread only.

#include "control/EditControl.h"
#include "edit/EditInstance.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Edit {
class Object;
}

namespace Effect {
class EffectBase;
class EffectItemText;
} // namespace Effect

namespace Component {

class EffectTextSettingComponent;

class EffectTextSettingControl : public Control::EditControl, public Edit::EditInstance {
public:
    struct Tag {
        std::wstring label;   // menu text, translated through the Menu table
        std::wstring tag;     // inserted at the caret or before the selection
        std::wstring closing; // after the selection; empty: none
    };
    // A tag's "<" and ">" positions.
    using TagRange = std::pair<std::int32_t, std::int32_t>;

    static constexpr const wchar_t* kDropToolTip = L"テキストを追加";
    static constexpr const wchar_t* kReadError = L"ファイルの読み込みに失敗しました";

    EffectTextSettingControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, EffectTextSettingComponent* pane);
    ~EffectTextSettingControl() override;

    // Binds the editor to item of effect of object (nothing when it is bound
    // to exactly these): the item's text, caret at 0, enabled.
    void setTarget(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Effect::EffectBase>& effect,
                   Effect::EffectItemText* item);
    // Unbinds: empty, disabled, repainted; true when something was bound.
    bool clearTarget();
    bool isBound() const { return item != nullptr; }
    // The editor's text into the item, one undo step of the bound object.
    void commitText();
    // Reload after an edit elsewhere: the item's text, or unbound when the
    // object was removed or the effect left its chain.
    void refreshText();

    // Inserts tag at the caret, or wraps the selection in tag and closing;
    // selects the tag's argument (a tag of the form "<[#@srwcp?]…>") or
    // else the inserted text; then updateText.
    void insertTag(const std::wstring& tag, const std::wstring& closing);
    // Lays the text out, keeps the caret in view, repaints and commits.
    void updateText();
    // The tag menu (bound only).
    void showTagMenu();
    // The tag around position: none on a "<"; else scanning left for "<"
    // and right for ">", either scan stopping at a control character or at
    // a bracket of the other kind that is not at position itself.
    std::optional<TagRange> findTagRange(std::int32_t position) const;
    // The argument field of range holding position: its index (−1 when the
    // position lies before the argument) and its [start, end).
    struct Field {
        std::int32_t index = -1;
        std::int32_t start = 0;
        std::int32_t end = 0;
    };
    Field findField(const TagRange& range, std::int32_t position) const;
    // The pickers on the field at the caret; false (nothing shown) when the
    // field is not the one they edit.
    bool showColorMenu(const TagRange& range);
    bool showFontMenu(const TagRange& range, std::int32_t fieldIndex);
    // The key callback; true when handled.
    bool processKey(std::int32_t virtualKey);
    // What Ctrl+Space does at the caret.
    void openPicker();

    bool procDragOver(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    bool procDrop(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    void procDragLeave() override;
    // Whether a dropped path is a text file the editor takes: bound and the
    // lower-cased extension "txt".
    bool acceptsDrop(const std::wstring& path) const;

    EffectTextSettingComponent* pane;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemText* item = nullptr;
    std::vector<Tag> tags;

private:
    // Selects [start, end) with the caret at start.
    void select(std::int32_t start, std::int32_t end);
    // Replaces the selection by text through insertTag (no closing tag).
    void replaceSelection(const std::wstring& text);
};

} // namespace Component
