#pragma once

// "テキスト": an object that draws a text with a font, colours, a decoration
// (shadow or border) and an alignment, optionally revealing it character by
// character ("表示速度"), drawing each character as an object of its own
// ("文字毎に個別オブジェクト"), and laying the characters along the object's
// movement path ("移動座標上に表示").
//
// The text may hold script chunks between "<?" and "?>"; before every
// drawing each chunk is run by the effect's script engine and replaced by
// the text its "mes" calls produced ("<?=expr?>" prints expr). A failing
// chunk is logged and becomes the empty text; the rest is still drawn.
//
// Layout and glyphs are Media::TextDraw's; this effect picks its settings
// from the items and the decoration and alignment tables below.

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"
#include "media/ColorHelper.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Media {
class TextDraw;
}

namespace Effect {

class TextInput final : public ScriptEffect {
public:
    static constexpr const wchar_t* kName = L"テキスト";
    // Longest text shown as the display name as it stands.
    static constexpr std::size_t kDisplayNameMaxChars = 100;

    // Indexed by "文字装飾": border width per em, shadow strength, round
    // stroke joins.
    struct DecorationParams {
        const wchar_t* name;
        float border;
        float shadow;
        bool roundStrokes;
    };
    // Indexed by "文字揃え": the point of the text block (relative to its
    // size: -0.5 left or top, 0 centre, 0.5 right or bottom) that the
    // object's position addresses, the line alignment inside the block
    // (0, 0.5, 1) and vertical writing.
    struct AlignmentParams {
        const wchar_t* name;
        float anchorX;
        float anchorY;
        float lineAlignment;
        bool vertical;
    };
    static const std::array<DecorationParams, 7> kDecorations;
    static const std::array<AlignmentParams, 18> kAlignments;

    // What prepareTextDraw handed the layout; the layout points into text,
    // so the record keeps it alive.
    struct PreparedText {
        std::wstring text;
        std::wstring family;
        float size = 0.0f;
        float letterSpacing = 0.0f;
        float lineSpacing = 0.0f;
        double displaySpeed = 0.0;
        double elapsedSeconds = 0.0;
        Media::ColorF textColor;
        Media::ColorF decorationColor;
        DecorationParams decoration{};
        AlignmentParams alignment{};
        bool bold = false;
        bool italic = false;
        std::unique_ptr<Media::TextDraw> draw;

        PreparedText();
        ~PreparedText();
        PreparedText(PreparedText&&) noexcept;
        PreparedText& operator=(PreparedText&&) noexcept;
    };

    TextInput();
    ~TextInput() override;

    // Empty text: no image. Otherwise the laid-out text in a cleared work
    // texture of the block's size with its margins (each side up to the next
    // whole pixel), with the output centre at the alignment's anchor; a
    // block of no size gives none. Per character: the characters are drawn
    // as objects here and the input gives no image.
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // The text and every setting of its layout at the context, so that an
    // unchanged text is kept as a finished image instead of laid out and
    // drawn again; it also sets the pivot its image had. Not described (the
    // image made afresh): characters as objects, script chunks, a display
    // speed, the tags that time the characters (<r>, <w>, <c>), and a text
    // whose image this input has not made at these settings before (its
    // pivot is not known yet).
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;
    // The text itself when short and plain, else a short form (first 100
    // characters and "...", line feeds as U+23CE, other control characters
    // as spaces); the effect's name for an empty text.
    std::wstring getDisplayName() override;
    bool itemEvent(ItemEvent& event) override;
    // A file whose lower-cased extension is "txt".
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    // "移動座標上に表示" is shown only with "文字毎に個別オブジェクト".
    void updateItemVisibility() override;
    std::shared_ptr<EffectBase> create() override;
    // A new definition run by "luaJIT" (none while no such engine exists:
    // chunks then fail and are logged).
    void createResource() override;

    // The script chunks of text: [begin, end) of each "<?" ... "?>" in
    // order, the same matches as the expression "<\?([^\x00]*?)\?>" (the
    // shortest, no NUL inside), found by a plain scan.
    static std::vector<std::pair<std::size_t, std::size_t>> findScriptChunks(const std::wstring& text);
    // The text with every chunk replaced by its run's output; text itself
    // when it holds no chunk. object is null when the text is only measured.
    std::wstring expandScripts(const std::wstring& text, Render::RenderObject* object);
    // Runs one chunk's content; "=" at its start prints the rest. A failure
    // is logged at WARN and gives "".
    std::wstring expandScript(const std::wstring& content, Render::RenderObject* object);
    // The layout settings at the context (the items' first values without
    // one) and the layout made from them, not yet measured. Throws "invalid
    // map<K, T> key" for a font index missing from the font list.
    PreparedText prepareTextDraw(Render::RenderObject* object, std::wstring text);
    // Fits the object's length to the time the text needs to appear: only
    // with "オブジェクトの長さを自動調節", a fixed "表示速度" and one section.
    void fitObjectLength(ItemEvent& event);

    EffectItemNumber size{items, L"サイズ", 40, 1, 1000, 0.01};
    EffectItemNumber letterSpacing{items, L"字間", 0, -100, 100, 0.01};
    EffectItemNumber lineSpacing{items, L"行間", 0, -100, 100, 0.01};
    EffectItemNumber displaySpeed{items, L"表示速度", 0, 0, 100, 0.01};
    EffectItemFontSelect font{items, L"フォント", nullptr};
    EffectItemColor textColor{items, L"文字色", 0xFF, 0xFF, 0xFF};
    EffectItemColor decorationColor{items, L"影・縁色", 0, 0, 0};
    EffectItemSelectButton decoration;
    EffectItemSelectButton alignment;
    EffectItemCheckButton bold{items, L"B", false, 0.8f, 0.9f};
    EffectItemCheckButton italic{items, L"I", false, 0.9f, 1.0f};
    EffectItemText text{items, L"テキスト", L""};
    EffectItemCheck perCharacter{items, L"文字毎に個別オブジェクト", false};
    EffectItemCheck onPath{items, L"移動座標上に表示", false};
    EffectItemCheck autoLength{items, L"オブジェクトの長さを自動調節", false};

private:
    // This text's part of a finished-image description at the context; none
    // when its image depends on more than the description says.
    std::optional<std::wstring> describeText(Render::RenderObject& object);
    void drawCharacters(Render::RenderObject& object, PreparedText& prepared);
    void drawCharacterObject(Render::RenderObject& object, std::unique_ptr<Media::ResourceBuffer> image);

    // The description of the image made last and the pivot it set.
    std::mutex keptMutex_;
    std::wstring keptDescription_;
    float keptCenterX_ = 0.0f;
    float keptCenterY_ = 0.0f;

    // The short display name and the text it was made from.
    std::wstring shortName_;
    std::wstring shortNameSource_;
    bool shortNameValid_ = false;
};

} // namespace Effect
