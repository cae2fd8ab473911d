/*
 * Turns the text item into a picture, or into one draw per character. inputVideo expands the
 * script chunks, prepareTextDraw resolves the items into a TextDraw, and a measuring pass must run
 * before sizes, character count or display time are read. The result is then one image with its
 * pivot, or drawCharacters sends each character through the later filters by itself. describeText
 * and describeVideo give unchanging texts a key, relying on centres that inputVideo kept under a
 * lock. Item events reuse the same preparation without a context to fit the object's length to the
 * display time.
 */
#include "effect/object/TextInput.h"

#include "dialog/ErrorDialog.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/MovementBase.h"
#include "media/ResourceBuffer.h"
#include "media/TextDraw.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <stdexcept>

namespace Effect {

namespace {

// Each entry's value is its position in the names, so a stored choice is also the row index into
// the table the names came from.
EffectItemSelect::SharedList makeList(const wchar_t* const* names, std::size_t count)
{
    EffectItemSelect::SharedList list;
    for (std::size_t value = 0; value < count; ++value)
        list.insert(static_cast<std::int32_t>(value), names[value]);
    return list;
}

// Built on the first call and then shared by all text inputs.
EffectItemSelect::SharedList& decorationList()
{
    static EffectItemSelect::SharedList list = [] {
        std::vector<const wchar_t*> names;
        for (const auto& row : TextInput::kDecorations)
            names.push_back(row.name);
        return makeList(names.data(), names.size());
    }();
    return list;
}

EffectItemSelect::SharedList& alignmentList()
{
    static EffectItemSelect::SharedList list = [] {
        std::vector<const wchar_t*> names;
        for (const auto& row : TextInput::kAlignments)
            names.push_back(row.name);
        return makeList(names.data(), names.size());
    }();
    return list;
}

// Covers the controls below the space, which include newline and tab, then DEL and the range up to
// 0x9F.
bool isControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// A side of the block in whole pixels (0 for no extent, at most the largest
// 32-bit count for a side placed beyond it).
std::uint32_t wholePixels(float extent)
{
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(extent > 0.0f))
        return 0u;
    // Rounded up so a partly covered pixel still gets room: 12.1 becomes 13. The comparison is
    // done in double because float cannot hold 4294967295 exactly.
    const double pixels = std::ceil(static_cast<double>(extent));
    return pixels < 4294967295.0 ? static_cast<std::uint32_t>(pixels) : 4294967295u;
}

// Rate divided by scale is frames per second: 0.5 s at 30000/1001 is 14.985 and rounds to 15
// frames. The object's scene stands in when the context names none, and without a usable scene the
// result is 0.
std::int32_t framesOfSeconds(double seconds, const Render::RenderObject& object)
{
    const Edit::Scene* scene = object.scene ? object.scene : (object.object ? object.object->scene : nullptr);
    if (!scene || scene->getVideoScale() == 0)
        return 0;
    return static_cast<std::int32_t>(
        std::lround(seconds * scene->getVideoRate() / static_cast<double>(scene->getVideoScale())));
}

} // namespace

// The item's value indexes this table, so moving a row would change the look of texts that already
// hold a value. Row 0 is also the case in which prepareTextDraw ignores the decoration colour.
const std::array<TextInput::DecorationParams, 7> TextInput::kDecorations{{
    {L"標準文字", 0.0f, 0.0f, true},
    {L"影付き文字", 0.0f, 1.0f, true},
    {L"影付き文字(薄)", 0.0f, 0.5f, true},
    {L"縁取り文字", 0.15f, 0.0f, true},
    {L"縁取り文字(細)", 0.075f, 0.0f, true},
    {L"縁取り文字(太)", 0.225f, 0.0f, true},
    {L"縁取り文字(角)", 0.075f, 0.0f, false},
}};

// Anchors are fractions of the block measured from its middle, so -0.5 is the left or top edge and
// 0.5 the right or bottom one. The third number is the alignment along the writing direction and
// equals that direction's anchor plus 0.5: anchorX for horizontal rows, anchorY for vertical ones.
// Row order matters here as it does for the decorations.
const std::array<TextInput::AlignmentParams, 18> TextInput::kAlignments{{
    {L"左寄せ[上]", -0.5f, -0.5f, 0.0f, false},
    {L"中央揃え[上]", 0.0f, -0.5f, 0.5f, false},
    {L"右寄せ[上]", 0.5f, -0.5f, 1.0f, false},
    {L"左寄せ[中]", -0.5f, 0.0f, 0.0f, false},
    {L"中央揃え[中]", 0.0f, 0.0f, 0.5f, false},
    {L"右寄せ[中]", 0.5f, 0.0f, 1.0f, false},
    {L"左寄せ[下]", -0.5f, 0.5f, 0.0f, false},
    {L"中央揃え[下]", 0.0f, 0.5f, 0.5f, false},
    {L"右寄せ[下]", 0.5f, 0.5f, 1.0f, false},
    {L"縦書 上寄[右]", 0.5f, -0.5f, 0.0f, true},
    {L"縦書 中央[右]", 0.5f, 0.0f, 0.5f, true},
    {L"縦書 下寄[右]", 0.5f, 0.5f, 1.0f, true},
    {L"縦書 上寄[中]", 0.0f, -0.5f, 0.0f, true},
    {L"縦書 中央[中]", 0.0f, 0.0f, 0.5f, true},
    {L"縦書 下寄[中]", 0.0f, 0.5f, 1.0f, true},
    {L"縦書 上寄[左]", -0.5f, -0.5f, 0.0f, true},
    {L"縦書 中央[左]", -0.5f, 0.0f, 0.5f, true},
    {L"縦書 下寄[左]", -0.5f, 0.5f, 1.0f, true},
}};

// These are defined here because destroying or replacing the owned TextDraw needs its complete
// type.
TextInput::PreparedText::PreparedText() = default;
TextInput::PreparedText::~PreparedText() = default;
TextInput::PreparedText::PreparedText(PreparedText&&) noexcept = default;
TextInput::PreparedText& TextInput::PreparedText::operator=(PreparedText&&) noexcept = default;

TextInput::TextInput()
    : ScriptEffect(kName, EffectType::Input, EffectMedia::Video),
      decoration(items, L"文字装飾", 0, decorationList(), 0.0f, 0.4f),
      alignment(items, L"文字揃え", 0, alignmentList(), 0.4f, 0.8f)
{
    // itemEvent answers changes of these four: text, speed and automatic length can alter the
    // fitted object length, while the per-character switch decides whether the path item is shown.
    displaySpeed.notifyChange = true;
    text.notifyChange = true;
    perCharacter.notifyChange = true;
    autoLength.notifyChange = true;
    updateItemVisibility();
}

TextInput::~TextInput() = default;

std::shared_ptr<EffectBase> TextInput::create()
{
    return std::make_shared<TextInput>();
}

void TextInput::createResource()
{
    ScriptEffect::createResource();
    if (Plugin::ScriptService* service = Plugin::ScriptService::current()) {
        try {
            // A chunk carries no engine name of its own, so the default engine runs them all.
            commonResource->engine = service->findScriptPlugin(Plugin::ScriptService::kDefaultEngine);
        } catch (const std::exception&) {
            // Without the engine every chunk fails and is logged when run.
        }
    }
}

// ---- script chunks ----

std::vector<std::pair<std::size_t, std::size_t>> TextInput::findScriptChunks(const std::wstring& text)
{
    // The pairs are ascending, do not overlap and include both markers, with the end one past
    // "?>". For "a<?=1?>b" the result is the single pair (1, 7).
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find(L"<?", from);
        if (open == std::wstring::npos)
            break;
        // The search starts after the opening marker so that "<?>" cannot close itself with its
        // own question mark.
        const std::size_t close = text.find(L"?>", open + 2);
        // No "?>" after this "<?" means none after any later one either.
        if (close == std::wstring::npos)
            break;
        // With no NUL left, the result is npos, which is larger than any found position, so the
        // chunk is accepted.
        const std::size_t nul = text.find(L'\0', open + 2);
        if (nul < close) {
            // Every "<?" before the NUL would have to span it.
            from = nul + 1;
            continue;
        }
        chunks.emplace_back(open, close + 2);
        from = close + 2;
    }
    return chunks;
}

// Runs one chunk and returns the message text it leaves. A leading "=" is shorthand for printing a
// value: "=1+2" runs as "mes(1+2)". A chunk that throws gives empty text, so the rest of the text
// still appears.
std::wstring TextInput::expandScript(const std::wstring& content, Render::RenderObject* object)
{
    std::wstring code = content;
    if (!code.empty() && code.front() == L'=')
        code = L"mes(" + code.substr(1) + L")";
    try {
        std::unique_ptr<Plugin::ScriptPluginInstance> instance = makeRunInstance(object);
        instance->executeEffect(System::toUtf8String(code));
        return std::move(instance->messageText);
    } catch (const std::exception& error) {
        System::Log::warn("Effect::TextInput::expandScript", "script exception: %s", error.what());
        return {};
    }
}

// Output of a chunk is not scanned again, so a script that prints "<?" shows it as text. The
// object may be null, as it is when fitObjectLength measures.
std::wstring TextInput::expandScripts(const std::wstring& source, Render::RenderObject* object)
{
    const auto chunks = findScriptChunks(source);
    if (chunks.empty())
        return source;
    // Each chunk is replaced where it stands. (Searching the text expanded
    // so far for the chunk's first occurrence would hit an earlier chunk's
    // output that happens to read the same and leave this chunk unrun.)
    std::wstring expanded;
    expanded.reserve(source.size());
    // Positions refer to the source, which stays unchanged; copied marks how much of it has
    // already been taken over.
    std::size_t copied = 0;
    for (const auto& [begin, end] : chunks) {
        expanded.append(source, copied, begin - copied);
        // Strips the two-character markers at both ends: the pair (1, 7) gives substr(3, 2), which
        // is "=1" in "a<?=1?>b".
        expanded += expandScript(source.substr(begin + 2, end - begin - 4), object);
        copied = end;
    }
    expanded.append(source, copied, std::wstring::npos);
    return expanded;
}

// ---- layout ----

TextInput::PreparedText TextInput::prepareTextDraw(Render::RenderObject* object, std::wstring layoutText)
{
    PreparedText prepared;
    prepared.text = std::move(layoutText);
    // A font value missing from the list leaves as an exception, and none of this method's callers
    // in this class catches it.
    try {
        prepared.family = EffectItemFontSelect::getFontList().getName(font.value);
    } catch (const std::out_of_range&) {
        throw std::out_of_range("invalid map<K, T> key");
    }
    // Without a context there is no frame to evaluate at, so the items are read through
    // getValueOf(0) and elapsedSeconds keeps its initial value.
    const auto valueOf = [object](const EffectItemNumber& item) {
        return object ? item.getValue(*object) : item.getValueOf(0);
    };
    prepared.size = static_cast<float>(valueOf(size));
    prepared.letterSpacing = static_cast<float>(valueOf(letterSpacing));
    prepared.lineSpacing = static_cast<float>(valueOf(lineSpacing));
    prepared.displaySpeed = valueOf(displaySpeed);
    if (object && object->object) {
        // Elapsed time counts from the object's start and is converted from frames: 45 frames at
        // 30/1 are 1.5 s. A zero rate is skipped because it is the divisor.
        const Edit::Scene* scene = object->scene ? object->scene : object->object->scene;
        if (scene && scene->getVideoRate() != 0)
            prepared.elapsedSeconds = (object->time - object->object->start) * scene->getVideoScale() /
                                      static_cast<double>(scene->getVideoRate());
    }
    prepared.textColor = textColor.getColor(object);
    // Without decoration the text colour is used twice, so changing the unused decoration colour
    // does not alter the key from describeText.
    prepared.decorationColor = decoration.value != 0 ? decorationColor.getColor(object) : textColor.getColor(object);
    // Clamped so that a value outside the table picks its first or last row instead of making at()
    // throw.
    prepared.decoration = kDecorations.at(static_cast<std::size_t>(
        std::clamp<std::int32_t>(decoration.value, 0, static_cast<std::int32_t>(kDecorations.size()) - 1)));
    prepared.alignment = kAlignments.at(static_cast<std::size_t>(
        std::clamp<std::int32_t>(alignment.value, 0, static_cast<std::int32_t>(kAlignments.size()) - 1)));
    prepared.bold = bold.value;
    prepared.italic = italic.value;
    prepared.draw = std::make_unique<Media::TextDraw>(
        prepared.text.c_str(), prepared.family.c_str(), prepared.size, prepared.decoration.border,
        prepared.decoration.shadow, prepared.decoration.roundStrokes, prepared.bold, prepared.italic,
        prepared.alignment.vertical, prepared.alignment.lineAlignment, prepared.letterSpacing, prepared.lineSpacing,
        prepared.elapsedSeconds, prepared.displaySpeed, prepared.textColor, prepared.decorationColor);
    return prepared;
}

// ---- drawing ----

std::unique_ptr<Media::ResourceBuffer> TextInput::inputVideo(Render::RenderObject& object)
{
    if (text.text.empty())
        return nullptr;
    PreparedText prepared = prepareTextDraw(&object, expandScripts(text.text, &object));
    Media::TextDraw& draw = *prepared.draw;
    // This pass without a target fills in the measurements read below, such as extents, margins
    // and character count, so it has to come before them.
    draw.drawLines(nullptr);
    // The characters have already been drawn to the output one by one, so there is no single image
    // to hand back.
    if (perCharacter.value) {
        drawCharacters(object, prepared);
        return nullptr;
    }
    const Media::TextDraw::PictureRect part = draw.pictureRect();
    if (part.width == 0 || part.height == 0)
        return nullptr;
    auto image = std::make_unique<Media::ResourceBuffer>(part.width, part.height);
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    image->clearColor(transparent);
    draw.draw(*image, part);
    // The pivot is the block's anchor point. A side too long for a texture
    // shows only its first pixels, and its picture is cut to the characters
    // there: the pivot keeps its place relative to them.
    const auto pivot = [](float extent, std::uint32_t first, std::uint32_t count, float anchor) {
        // Example: an extent of 99.2 gives 100 pixels, and anchor -0.5 puts the pivot at -50. If
        // the picture holds just 60 pixels from pixel 10 on, the correction is (100 - 60) * 0.5 -
        // 10 = 10, so the pivot becomes -40 from the middle of the smaller picture.
        const float whole = static_cast<float>(wholePixels(extent));
        float centre = whole * anchor;
        const float shown = std::min(whole, static_cast<float>(Media::ResourceBuffer::maxSide));
        if (first != 0 || static_cast<float>(count) != shown)
            centre += (shown - static_cast<float>(count)) * 0.5f - static_cast<float>(first);
        return centre;
    };
    object.centerX =
        pivot(draw.width + draw.marginLeft + draw.marginRight, part.left, part.width, prepared.alignment.anchorX);
    object.centerY =
        pivot(draw.height + draw.marginTop + draw.marginBottom, part.top, part.height, prepared.alignment.anchorY);
    // Key and centres are stored under one lock, so describeVideo cannot pair one text's key with
    // another's centre.
    if (std::optional<std::wstring> described = describeText(object)) {
        std::lock_guard lock(keptMutex_);
        keptDescription_ = std::move(*described);
        keptCenterX_ = object.centerX;
        keptCenterY_ = object.centerY;
    }
    return image;
}

std::optional<std::wstring> TextInput::describeText(Render::RenderObject& object)
{
    const std::wstring& source = text.text;
    // Script output may differ between frames for the same source, and the per-character mode
    // returns no image, so neither gets a key.
    if (source.empty() || perCharacter.value || !findScriptChunks(source).empty())
        return std::nullopt;
    // Tags that set the rate, wait or clear time the characters' appearance.
    for (const wchar_t* tag : {L"<r", L"<w", L"<c"})
        if (source.find(tag) != std::wstring::npos)
            return std::nullopt;
    // Exactly what the layout is given (the layout itself is not run).
    const PreparedText prepared = prepareTextDraw(&object, source);
    // A speed other than 0 makes the picture depend on elapsed time, which the key leaves out.
    if (prepared.displaySpeed != 0.0)
        return std::nullopt;
    auto color = [](const Media::ColorF& c) { return fmt::format(L"{},{},{},{}", c.r, c.g, c.b, c.a); };
    // The separator keeps neighbouring fields apart, so "1" and "23" cannot read like "12" and
    // "3". The text may itself contain any character, so it comes last and is preceded by its
    // length. An item that newly affects the picture has to be added here, or two different
    // pictures would share a key.
    return fmt::format(L"{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}\x1f{}", kName,
                       prepared.family, prepared.size, prepared.letterSpacing, prepared.lineSpacing,
                       color(prepared.textColor), color(prepared.decorationColor), prepared.decoration.name,
                       prepared.alignment.name, prepared.bold ? 1 : 0, prepared.italic ? 1 : 0, prepared.text.size(),
                       prepared.text);
}

// Reusing a picture under the key skips inputVideo, which also sets the centres. The answer is
// therefore true just when the kept centres belong to this very key, and they are written into the
// context as inputVideo would have done.
bool TextInput::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    std::optional<std::wstring> described = describeText(object);
    if (!described)
        return false;
    std::lock_guard lock(keptMutex_);
    if (*described != keptDescription_)
        return false;
    object.centerX = keptCenterX_;
    object.centerY = keptCenterY_;
    key += *described;
    return true;
}

void TextInput::drawCharacterObject(Render::RenderObject& object, std::unique_ptr<Media::ResourceBuffer> image)
{
    // Each character passes separately through the effects after this one, and these may leave no
    // image to draw.
    image = object.applyFiltersAfter(std::move(image), this, nullptr);
    if (image)
        object.drawOutput(image.get());
}

void TextInput::drawCharacters(Render::RenderObject& object, PreparedText& prepared)
{
    Media::TextDraw& draw = *prepared.draw;
    // After the measuring pass charIndex holds the number of characters, which the copies made
    // below inherit.
    object.characterCount = draw.charIndex;
    const float width = static_cast<float>(wholePixels(draw.width + draw.marginLeft + draw.marginRight));
    const float height = static_cast<float>(wholePixels(draw.height + draw.marginTop + draw.marginBottom));
    const AlignmentParams& align = prepared.alignment;

    if (draw.charIndex > 0) {
        // Split mode has to be on before the drawing pass, with room reserved for one record per
        // character, because splitImage then cuts the drawn layout apart.
        draw.split = true;
        draw.charRecords.reserve(static_cast<std::size_t>(draw.charIndex));
        const std::uint32_t layoutWidth = wholePixels(draw.layoutWidth);
        const std::uint32_t layoutHeight = wholePixels(draw.layoutHeight);
        if (layoutWidth > 0 && layoutHeight > 0) {
            Media::ResourceBuffer layout(layoutWidth, layoutHeight);
            const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            layout.clearColor(transparent);
            draw.draw(layout);

            const Edit::Object* own = object.object;
            const bool path = onPath.value && own != nullptr;
            const float savedX = object.positionX;
            const float savedY = object.positionY;
            if (!path) {
                // Character centres are measured from the block's top left corner, so the origin
                // moves there from the anchor. A centred block 200 wide moves left by (0 + 0.5) *
                // 200 = 100, a left-aligned one by 0. On a path the position comes from the
                // object's movement instead.
                object.positionX -= (align.anchorX + 0.5f) * width;
                object.positionY -= (align.anchorY + 0.5f) * height;
            }
            // Along the writing direction: the line's length, where a line of
            // (almost) no length stands for a very long one.
            float lineLength = align.vertical ? draw.height : draw.width;
            if (lineLength <= 1.0f)
                lineLength = 1000000.0f;
            // Subtracting this margin makes distances along the line begin at 0 where the text
            // begins.
            const float originAlong = align.vertical ? draw.marginTop : draw.marginLeft;

            draw.splitImage(layout, [&](std::unique_ptr<Media::ResourceBuffer> image, std::int32_t index,
                                        float displayTime, float centerX, float centerY, float z) {
                // Each character gets its own copy, so its offset, rotation and filter changes do
                // not carry over to the next one.
                Render::RenderObject character = object;
                character.characterIndex = index;
                // The character's appearance time within the text, converted to frames.
                character.frameDelay = framesOfSeconds(displayTime, object);
                if (!path) {
                    character.positionX += centerX;
                    character.positionY += centerY;
                    character.positionZ += z;
                    drawCharacterObject(character, std::move(image));
                    return;
                }
                // On the path: the points at the character's start and end
                // along the line, as fractions of the object's length.
                const float along = (align.vertical ? centerY : centerX) - originAlong - prepared.size * 0.5f;
                // With size 40, a line of 400 and a centre 120 past the margin, the character
                // spans 100 to 140, giving fractions 0.25 and 0.35. The clamp keeps characters
                // that overhang the line within the object's own time range.
                const double f0 = std::clamp(along / lineLength, 0.0f, 1.0f);
                const double f1 = std::clamp((along + prepared.size) / lineLength, 0.0f, 1.0f);
                const auto pointAt = [&](double fraction) {
                    Render::RenderObject probe = object;
                    // For an object from frame 0 to 80 those fractions become frames 20 and 28.
                    // The whole frame and the exact time are both set on a copy, so the character
                    // itself keeps the current time.
                    const double frame = own->start + (own->end - own->start) * fraction;
                    probe.frame = static_cast<std::int32_t>(std::floor(frame));
                    probe.setTime(frame);
                    probe.setCurrentObject(object.object);
                    return probe.getOutputView();
                };
                const OutputView first = pointAt(f0);
                const OutputView second = pointAt(f1);
                // The direction from the first point to the second, in degrees. When horizontal
                // text has both points in the same place, as without movement, atan2(0, 0) gives 0
                // and the character stays upright.
                double angle = std::atan2(static_cast<double>(second.positionY) - first.positionY,
                                          static_cast<double>(second.positionX) - first.positionX) *
                               180.0 / std::numbers::pi;
                // A vertical line runs downwards, which is already 90 degrees, so that much is
                // taken off to keep its characters upright.
                if (align.vertical)
                    angle -= 90.0;
                // The offset across the line, turned with the character.
                const double radians = angle * std::numbers::pi / 180.0;
                // Distance of the character's line from the anchor, needed for texts of several
                // lines. With middle alignment, height 100 and centerY 75 it is 25; at an angle of
                // 90 degrees the rotation below turns this into 25 to the left.
                const double acrossX = align.vertical ? centerX - (align.anchorX + 0.5f) * width : 0.0;
                const double acrossY = align.vertical ? 0.0 : centerY - (align.anchorY + 0.5f) * height;
                character.positionX =
                    static_cast<float>(first.positionX + acrossX * std::cos(radians) - acrossY * std::sin(radians));
                character.positionY =
                    static_cast<float>(first.positionY + acrossX * std::sin(radians) + acrossY * std::cos(radians));
                character.positionZ = first.positionZ + z;
                // Added to the rotation the context already has instead of replacing it.
                character.rotationZ = static_cast<float>(character.rotationZ + angle);
                // The path point already includes the output's position, so the output must not
                // add its X and Y a second time.
                character.keepPosition = 1;
                drawCharacterObject(character, std::move(image));
            });
            // The context belongs to the caller and is used further below, so the shift to the
            // corner is undone.
            object.positionX = savedX;
            object.positionY = savedY;
        }
    }
    // Set after the characters are drawn, because their copies would otherwise inherit this pivot
    // and the keepTransform flag. It also runs for a text without characters.
    object.centerX = width * align.anchorX;
    object.centerY = height * align.anchorY;
    object.keepTransform = 1;
    if (onPath.value)
        object.updateAnchor(0, 0);
    else
        object.updateAnchor(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

// ---- names and events ----

std::wstring TextInput::getDisplayName()
{
    // An empty text falls back to the effect's own name, and a short one without control
    // characters is returned as it is. The rest goes through the cached short form.
    const std::wstring& value = text.text;
    if (value.empty())
        return EffectBase::getDisplayName();
    const bool plain = value.size() <= kDisplayNameMaxChars &&
                       std::none_of(value.begin(), value.end(), [](wchar_t c) { return isControl(c); });
    if (plain)
        return value;
    // The cache also remembers its text, so an undo or a load that changes
    // the text without an item event never shows a stale name.
    if (!shortNameValid_ || shortNameSource_ != value) {
        std::wstring shortName = value.substr(0, kDisplayNameMaxChars);
        for (wchar_t& c : shortName) {
            // A newline stays visible as the return symbol U+23CE, while other control characters
            // such as tab become a space, so the name fits on one line.
            if (c == L'\n')
                c = L'\u23CE';
            else if (isControl(c))
                c = L' ';
        }
        if (value.size() > kDisplayNameMaxChars)
            shortName += L"...";
        shortName_ = std::move(shortName);
        shortNameSource_ = value;
        shortNameValid_ = true;
    }
    return shortName_;
}

bool TextInput::acceptFile(std::int32_t, const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    const std::size_t dot = path.find_last_of(L'.');
    // A dot before the last slash belongs to a folder: "a.b/readme" has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    std::wstring extension = path.substr(dot + 1);
    // Lowers ASCII letters only, which is enough for "NOTES.TXT" to match.
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return extension == L"txt";
}

void TextInput::updateItemVisibility()
{
    // The path setting has an effect in drawCharacters alone, so it is shown together with the
    // per-character switch.
    onPath.shown = perCharacter.value;
}

bool TextInput::itemEvent(ItemEvent& event)
{
    switch (event.type) {
    case 1: {
        const auto* item = reinterpret_cast<const EffectItem*>(event.value);
        // Changes neither the text nor its timing, so no length is fitted; the scope is asked for
        // updates because the shown items change.
        if (item == &perCharacter) {
            if (event.scope) {
                event.scope->updateEffect = true;
                event.scope->updateEffectState = true;
                event.scope->updateTimeSetting = true;
                event.scope->notifyObject = true;
            }
            return true;
        }
        // Drops the cached name before the length is fitted to the changed items.
        shortNameValid_ = false;
        fitObjectLength(event);
        return true;
    }
    case 4:
    case 5:
        fitObjectLength(event);
        return true;
    case 2: {
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        // Read into a local string first, so a failed read leaves the current text untouched.
        std::wstring content;
        if (!path || !System::File::read(path, content)) {
            Dialog::postError(L"ファイルの読み込みに失敗しました");
            return false;
        }
        text.text = std::move(content);
        shortNameValid_ = false;
        return true;
    }
    default:
        return false;
    }
}

// Sets the object's length to the time the text needs to appear. Objects with section offsets are
// left alone, as are those with automatic length switched off.
void TextInput::fitObjectLength(ItemEvent& event)
{
    Edit::Object* object = event.object;
    if (!autoLength.value || !object || !object->sectionOffsets.empty())
        return;
    // A moving display speed has no single value, yet the measurement below reads just one, so
    // such objects keep their length.
    if (displaySpeed.movement && displaySpeed.movement->name != L"移動無し")
        return;
    Edit::Scene* scene = event.scope && event.scope->scene ? event.scope->scene.get() : object->scene;
    if (!scene || scene->getVideoScale() == 0)
        return;
    // Measured without a context, so chunks run with a null object and the result does not depend
    // on the current frame.
    PreparedText prepared = prepareTextDraw(nullptr, expandScripts(text.text, nullptr));
    prepared.draw->drawLines(nullptr);
    const double total = prepared.draw->displayTime;
    // No display time, or NaN, means there is nothing to fit to, and the length stays.
    if (!(total > 0.0))
        return;
    // Example: 2.5 s at 30/1 gives 75 frames.
    const auto length = static_cast<std::int32_t>(
        std::lround(total * scene->getVideoRate() / static_cast<double>(scene->getVideoScale())));
    // The undo entry is pushed before the length changes so that it holds the old state. Events 4
    // and 5 push none here.
    if (event.type != 4 && event.type != 5) {
        if (Undo::UndoService* undo = Undo::UndoService::current()) {
            // The undo service is given the layer's shared pointer, while the event has a raw one,
            // so the matching entry is looked up.
            for (const auto& placed : scene->getLayerObjects(object->layerIndex)) {
                if (placed.get() != object)
                    continue;
                if (event.scope)
                    event.scope->beginUndo();
                undo->pushObjectUpdate(placed);
                break;
            }
        }
    }
    // The last argument is true for event 4 alone; every other event passes false.
    scene->setObjectLength(*object, length, event.type == 4);
    if (event.scope) {
        event.scope->updateLayer = true;
        event.scope->updateSection = true;
        event.scope->notifyObject = true;
    }
}

} // namespace Effect
