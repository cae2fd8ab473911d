// The text input on the headless device with the test fonts: script chunks
// through a fake engine (the scan checked against Python's regular
// expressions), the display name, the decoration and alignment tables as
// they reach the layout, the image and its pivot (read back from a frame),
// characters as objects (on the path checked with numpy), the length
// fitting and dropped text files; and the script input's image through the
// object task.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/ScriptInput.h"
#include "effect/object/TextInput.h"
#include "effect/object/VideoOutput.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/TextDraw.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"

#include "effect/ScriptTestEngine.h"
#include "render/FakeEffects.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Effect::TextInput;
using RenderTest::FakeEffect;
using RenderTest::Journal;
using RenderTest::operations;
using RenderTest::place;
using ScriptTest::Answer;
using ScriptTest::FakeEngine;
using testing::ElementsAre;
using testing::HasSubstr;

// An output that records what each drawn object carried and the placement
// the standard output would give it.
class RecordingOutput : public Effect::EffectBase {
public:
    // Values copied at the moment of the call, so a test can still read each character's state
    // after the render object has moved on to the next one.
    struct Drawn {
        std::int32_t index, count, delay;
        Effect::OutputView view;
        std::uint32_t width, height;
    };
    RecordingOutput() : EffectBase(L"標準描画", Effect::EffectType::Output, Effect::EffectMedia::Video) {}
    void outputVideo(Render::RenderObject& object, Media::RenderBuffer&, Media::ResourceBuffer* image) override
    {
        // A null image is recorded as 0 x 0. The view comes from the standard output below, so a
        // movement set on its x shows up in the recorded position although nothing is drawn into
        // the buffer.
        drawn.push_back({object.characterIndex, object.characterCount, object.frameDelay,
                         standard.getOutputView(object), image ? image->getWidth() : 0u,
                         image ? image->getHeight() : 0u});
    }
    Effect::OutputView getOutputView(Render::RenderObject& object) override { return standard.getOutputView(object); }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

    // A real standard output, used for its placement; tests set its items, such as x, directly.
    Effect::VideoOutput standard;
    std::vector<Drawn> drawn;
};

// The GPU device, Direct2D and the font list are set up once per suite, while the engine, the text
// input and the frame are new for each test. The derived fixtures inherit this setup.
class TextInputTest : public TestSupport::GpuTest {
protected:
    static void SetUpTestSuite()
    {
        // fontconfig reads this variable when it initialises, so it has to be set before the
        // services start. A value already in the environment wins.
        if (std::getenv("FONTCONFIG_FILE") == nullptr)
            ::setenv("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str(), 1);
        TestSupport::GpuTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService();
        // Offers just the two test fonts, with DejaVu Sans as the default; the table test relies
        // on that default when it checks the prepared family.
        Effect::EffectItemFontSelect::buildFontList({L"DejaVu Sans", L"IPAGothic"}, L"DejaVu Sans");
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of the setup. The pointer is cleared because the derived
        // suites share this static and each creates the service anew.
        delete direct2D_;
        direct2D_ = nullptr;
        TestSupport::GpuTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        GpuTest::SetUp();
        service.registerPlugin(engine);
        text->createResource();
        // A fully transparent 64 x 64 target, so a pixel with alpha above zero after drawing must
        // come from the image under test.
        frame = makeFrame(64, 64, filled(64 * 64, {0, 0, 0, 0}));
        render.frameBuffer = frame.get();
    }

    // The input's image for a text, drawn at frame 0 with no object.
    std::unique_ptr<Media::ResourceBuffer> imageOf(const std::wstring& value)
    {
        // The text stays set on the shared input after the call. The render object is new each
        // time, so a pivot left by an earlier image cannot carry over; the result is null when
        // there is nothing to draw.
        text->text.text = value;
        Render::RenderObject object;
        object.frameBuffer = frame.get();
        return text->inputVideo(object);
    }

    static std::vector<std::wstring> warnings(const TestSupport::LogCapture& log, const char* function)
    {
        // Warning lines are picked by the identity of their type object and by the exact function
        // name, so a renamed function would make the list empty.
        std::vector<std::wstring> found;
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::warning && line.function == function)
                found.push_back(System::toWideString(line.message));
        return found;
    }

    static inline Media::Direct2DService* direct2D_ = nullptr;
    Plugin::ScriptService service;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<TextInput> text = std::make_shared<TextInput>();
    // Declared before render, which keeps a raw pointer to it, so that the buffer is destroyed
    // after render.
    std::unique_ptr<Media::RenderBuffer> frame;
    Render::RenderObject render;
};

// ---- script chunks ---------------------------------------------------------

TEST_F(TextInputTest, ChunksRunInTheEngineAndTheirOutputIsDrawnInTheirPlace)
{
    // Keys are the exact UTF-8 script the engine receives: a chunk opened with "<?=" arrives
    // wrapped in mes(), so "<?=1+2?>" looks up "mes(1+2)". A script with no entry is recorded and
    // prints nothing.
    engine->answers["mes(1+2)"] = Answer{L"3"};
    engine->answers["mes(1)"] = Answer{L"1"};
    // The fourth field makes the engine throw "boom in fail" when it is asked to run this script.
    engine->answers["fail"] = Answer{L"", 0, 0, true};
    // The text is drawn once with its chunks and once as the plain text it should amount to, and
    // the two pictures must agree; ran lists the scripts in the order they must reach the engine.
    struct Case {
        std::wstring text;
        std::wstring drawnAs;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {L"<?=1+2?>", L"3", {"mes(1+2)"}},
        {L"<?mes(1)?>b", L"1b", {"mes(1)"}},
        // One chunk over two lines; no answer prints nothing.
        {L"a<?=1\n+2?>c", L"ac", {"mes(1\n+2)"}},
        // The engine gets UTF-8.
        {L"<?=\"日本\"?>x", L"x", {"mes(\"\xE6\x97\xA5\xE6\x9C\xAC\")"}},
        {L"plain <? text", L"plain <? text", {}},
        {L"A<?mes(1)?>B<?=1+2?>", L"A1B3", {"mes(1)", "mes(1+2)"}},
        // A failing chunk becomes "" and the rest is drawn.
        {L"a<?fail?>b", L"ab", {"fail"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.text));
        // The engine is shared by the cases, so its record is emptied; the log capture is likewise
        // new for each case, which keeps one case's warning out of the next.
        engine->texts.clear();
        TestSupport::LogCapture log;
        const auto expanded = imageOf(c.text);
        EXPECT_EQ(engine->texts, c.ran);
        const auto plain = imageOf(c.drawnAs);
        ASSERT_TRUE(expanded && plain);
        // The sizes are asserted first, since comparing pixels means something only for images of
        // equal shape. The pixels must then match exactly, as both pictures come from the same
        // final text.
        ASSERT_EQ(expanded->getWidth(), plain->getWidth());
        ASSERT_EQ(expanded->getHeight(), plain->getHeight());
        EXPECT_EQ(expanded->texture->readFloat(), plain->texture->readFloat());
        const auto warned = warnings(log, "Effect::TextInput::expandScript");
        if (c.ran == std::vector<std::string>{"fail"}) {
            ASSERT_EQ(warned.size(), 1u);
            // rfind() with position 0 is a starts-with test; whatever follows the engine's own
            // message is left open.
            EXPECT_EQ(warned[0].rfind(L"script exception: boom in fail", 0), 0u) << System::toUtf8String(warned[0]);
        } else {
            EXPECT_TRUE(warned.empty());
        }
    }
}

TEST_F(TextInputTest, AChunksOutputIsPrintedAsItIsAndEveryChunkRunsInItsPlace)
{
    // The first chunk prints the text of the second one.
    engine->answers["mes(a)"] = Answer{L"<?=b?>"};
    engine->answers["mes(b)"] = Answer{L"B"};
    // The printed "<?=b?>" must stay as text. If the output were scanned again the result would be
    // "B-B" and mes(b) would run twice.
    EXPECT_EQ(text->expandScripts(L"<?=a?>-<?=b?>", nullptr), L"<?=b?>-B");
    EXPECT_EQ(engine->texts, (std::vector<std::string>{"mes(a)", "mes(b)"}));
    // The same chunk twice runs twice.
    engine->texts.clear();
    EXPECT_EQ(text->expandScripts(L"<?=b?><?=b?>", nullptr), L"BB");
    // Results are not reused between equal chunks, since a script may have effects beyond what it
    // prints.
    EXPECT_EQ(engine->texts.size(), 2u);
}

TEST_F(TextInputTest, ChunkScanFindsWhatPythonsRegularExpressionFinds)
{
    // Short texts over the characters that matter, from a fixed generator.
    const wchar_t alphabet[] = {L'<', L'?', L'>', L'a', L'\n', L'\0'};
    // A fixed seed gives the same 400 texts on each run, so a mismatch can be reproduced.
    std::uint32_t seed = 12345;
    std::ostringstream input, ours;
    for (int n = 0; n < 400; ++n) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined. The upper bits are used
        // below because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        // Lengths run from 0 to 13, so empty texts are covered as well.
        const std::size_t length = (seed >> 16) % 14;
        std::wstring value;
        for (std::size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            value += alphabet[(seed >> 16) % 6];
        }
        // Characters travel as decimal codes, because a raw newline or NUL in a text would break
        // the one-line-per-text input.
        for (wchar_t c : value)
            input << static_cast<int>(c) << ' ';
        input << '\n';
        // Offsets are half-open, like m.start() and m.end(): "<?a?>b" gives 0,5.
        for (const auto& [begin, end] : TextInput::findScriptChunks(value))
            ours << begin << ',' << end << ' ';
        ours << '\n';
    }
    // The lazy match closes at the first "?>", lets newlines through and cannot cross a NUL. "<?>"
    // is no chunk, as the one question mark cannot serve both ends. Dropping the last piece of the
    // split removes what follows the final newline, while empty texts keep their line.
    const std::string python = TestSupport::runPython(R"(
import re, sys
for line in sys.stdin.read().split('\n')[:-1]:
    s = ''.join(chr(int(v)) for v in line.split())
    print(''.join('%d,%d ' % (m.start(), m.end()) for m in re.finditer(r'<\?([^\x00]*?)\?>', s)))
)",
                                                      input.str());
    EXPECT_EQ(ours.str(), python);
}

TEST_F(TextInputTest, LongTextsWithAnUnclosedChunkAreScannedOnceAndLeftAlone)
{
    // Builds just over 2^20 characters with some two hundred thousand openers and no closer. A
    // scan that ran to the end again from each opener would take quadratic time here.
    std::wstring longText = L"<?";
    while (longText.size() < (1u << 20))
        longText += L"a<?b\n";
    EXPECT_TRUE(TextInput::findScriptChunks(longText).empty());
    // With no complete chunk the text must come back unchanged and the engine must not be called.
    EXPECT_EQ(text->expandScripts(longText, nullptr), longText);
    EXPECT_TRUE(engine->texts.empty());
    // One chunk spanning the whole mebibyte.
    const std::wstring spanning = longText + L"?>z";
    // The openers inside are plain content of the first chunk, so there is one chunk and not one
    // per opener.
    const auto chunks = TextInput::findScriptChunks(spanning);
    ASSERT_EQ(chunks.size(), 1u);
    // The end offset lies just past "?>", which leaves out only the final "z".
    EXPECT_EQ(chunks[0], std::make_pair(std::size_t{0}, spanning.size() - 1));
    // An unclosed chunk is drawn as text.
    const auto unclosed = imageOf(L"x<?=1");
    ASSERT_TRUE(unclosed);
    EXPECT_TRUE(engine->texts.empty());
}

TEST_F(TextInputTest, WithoutAnEngineAChunkFailsAloneAndIsLogged)
{
    // This input has not been through createResource(), the step SetUp() takes for the fixture's
    // text, and its chunk finds no plugin even though the fixture has registered one.
    TextInput orphan;
    orphan.text.text = L"a<?=1?>b";
    TestSupport::LogCapture log;
    // The failure costs only the chunk's own output; the text on both sides of it is kept.
    EXPECT_EQ(orphan.expandScripts(orphan.text.text, nullptr), L"ab");
    const auto warned = warnings(log, "Effect::TextInput::expandScript");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_THAT(System::toUtf8String(warned[0]), HasSubstr("not found script plugin."));
}

// ---- display name ------------------------------------------------------------

TEST_F(TextInputTest, DisplayNameIsTheTextOrItsShortForm)
{
    // Exactly at the limit: 100 characters are shown whole, while the 150 of a later case are cut
    // to 100 and followed by "...".
    const std::wstring hundred(100, L'a');
    const std::wstring wide = std::wstring(99, L'あ') + L"\U0001F600\U0001F600";
    struct Case {
        std::wstring value;
        std::wstring shown;
    };
    // An empty text falls back to the item's name. A newline becomes a visible return sign, and
    // tabs and carriage returns become spaces, so "\r\n" gives a space and the sign.
    const Case cases[] = {
        {L"", L"テキスト"},
        {hundred, hundred},
        {std::wstring(150, L'b'), std::wstring(100, L'b') + L"..."},
        {L"a\nb", L"a\u23CEb"},
        {L"a\tb", L"a b"},
        {L"a\r\nb", L"a \u23CEb"},
        // Characters above U+FFFF count once and are never cut in half.
        {wide, std::wstring(99, L'あ') + L"\U0001F600..."},
    };
    for (const Case& c : cases) {
        // The text is replaced without an event, so each round after the first also checks that
        // the name cached for the previous value is not returned.
        text->text.text = c.value;
        EXPECT_EQ(text->getDisplayName(), c.shown) << System::toUtf8String(c.value);
    }

    // A change of "テキスト" clears the cached short form.
    text->text.text = L"a\nb";
    EXPECT_EQ(text->getDisplayName(), L"a\u23CEb");
    text->text.text = L"c\nd";
    Effect::ItemEvent event;
    event.type = 1;
    // For an item change the event carries the address of the changed item as an integer.
    event.value = reinterpret_cast<std::intptr_t>(&text->text);
    EXPECT_TRUE(text->itemEvent(event));
    EXPECT_EQ(text->getDisplayName(), L"c\u23CEd");
    // A text changed without an event (an undo, a load) is not shown stale.
    text->text.text = L"e\nf";
    EXPECT_EQ(text->getDisplayName(), L"e\u23CEf");
}

// ---- tables ------------------------------------------------------------------

TEST_F(TextInputTest, DecorationAndAlignmentTablesReachTheLayout)
{
    struct Decoration {
        const wchar_t* name;
        float border, shadow;
        bool round;
    };
    // The position in this table is the item's value, so the order matters as much as the numbers:
    // moving an entry in the list would change what an existing value means.
    const Decoration decorations[] = {
        {L"標準文字", 0, 0, true},
        {L"影付き文字", 0, 1.0f, true},
        {L"影付き文字(薄)", 0, 0.5f, true},
        {L"縁取り文字", 0.15f, 0, true},
        {L"縁取り文字(細)", 0.075f, 0, true},
        {L"縁取り文字(太)", 0.225f, 0, true},
        {L"縁取り文字(角)", 0.075f, 0, false},
    };
    // The two colours differ clearly in red, 0x10 against 0xa0, so the red channel alone tells
    // which of them was used.
    text->textColor.fromString("102030");
    text->decorationColor.fromString("a0b0c0");
    for (std::int32_t value = 0; value < 7; ++value) {
        SCOPED_TRACE(value);
        const Decoration& d = decorations[value];
        text->decoration.value = value;
        EXPECT_STREQ(text->decoration.list->getName(value), d.name);
        const TextInput::PreparedText prepared = text->prepareTextDraw(nullptr, L"a");
        EXPECT_FLOAT_EQ(prepared.decoration.border, d.border);
        EXPECT_FLOAT_EQ(prepared.decoration.shadow, d.shadow);
        EXPECT_EQ(prepared.decoration.roundStrokes, d.round);
        // The second colour is "影・縁色" only with a decoration.
        const float expectedRed = value == 0 ? 0x10 / 255.0f : 0xa0 / 255.0f;
        EXPECT_FLOAT_EQ(prepared.decorationColor.r, expectedRed);
        EXPECT_FLOAT_EQ(prepared.textColor.r, 0x10 / 255.0f);
        EXPECT_EQ(prepared.family, L"DejaVu Sans");
        EXPECT_FLOAT_EQ(prepared.size, 40.0f);
    }

    struct Alignment {
        const wchar_t* name;
        float x, y, line;
        bool vertical;
    };
    const Alignment alignments[] = {
        {L"左寄せ[上]", -0.5f, -0.5f, 0, false},  {L"中央揃え[上]", 0, -0.5f, 0.5f, false},
        {L"右寄せ[上]", 0.5f, -0.5f, 1, false},   {L"左寄せ[中]", -0.5f, 0, 0, false},
        {L"中央揃え[中]", 0, 0, 0.5f, false},     {L"右寄せ[中]", 0.5f, 0, 1, false},
        {L"左寄せ[下]", -0.5f, 0.5f, 0, false},   {L"中央揃え[下]", 0, 0.5f, 0.5f, false},
        {L"右寄せ[下]", 0.5f, 0.5f, 1, false},    {L"縦書 上寄[右]", 0.5f, -0.5f, 0, true},
        {L"縦書 中央[右]", 0.5f, 0, 0.5f, true},  {L"縦書 下寄[右]", 0.5f, 0.5f, 1, true},
        {L"縦書 上寄[中]", 0, -0.5f, 0, true},    {L"縦書 中央[中]", 0, 0, 0.5f, true},
        {L"縦書 下寄[中]", 0, 0.5f, 1, true},     {L"縦書 上寄[左]", -0.5f, -0.5f, 0, true},
        {L"縦書 中央[左]", -0.5f, 0, 0.5f, true}, {L"縦書 下寄[左]", -0.5f, 0.5f, 1, true},
    };
    for (std::int32_t value = 0; value < 18; ++value) {
        SCOPED_TRACE(value);
        const Alignment& a = alignments[value];
        text->alignment.value = value;
        EXPECT_STREQ(text->alignment.list->getName(value), a.name);
        const TextInput::PreparedText prepared = text->prepareTextDraw(nullptr, L"a");
        EXPECT_FLOAT_EQ(prepared.alignment.anchorX, a.x);
        EXPECT_FLOAT_EQ(prepared.alignment.anchorY, a.y);
        EXPECT_FLOAT_EQ(prepared.alignment.lineAlignment, a.line);
        EXPECT_EQ(prepared.alignment.vertical, a.vertical);
    }

    // A font index the list lacks fails the layout.
    text->font.value = 999;
    // An unknown index is not replaced by the default font. This check comes last because the
    // unusable index stays in the input.
    EXPECT_EQ(TestSupport::thrownText([&] { text->prepareTextDraw(nullptr, L"a"); }), "invalid map<K, T> key");
}

TEST_F(TextInputTest, ImageIsTheBlockWithItsMarginsAndTheAnchorIsThePivot)
{
    // Small enough for the block to fit in the quarter of the 64 x 64 frame to the right of and
    // below its centre.
    text->size.fromString("20");
    text->decoration.value = 3; // a border widens the margins
    TextInput::PreparedText measured = text->prepareTextDraw(nullptr, L"Ag");
    // The widths, heights and margins are read only after the lines have been laid out by this
    // call.
    measured.draw->drawLines(nullptr);
    // Rounded up so that a partly covered last pixel column is kept: 20.2 with margins of 3 on
    // both sides is 26.2 and needs 27 pixels.
    const auto width = static_cast<std::uint32_t>(
        std::ceil(measured.draw->width + measured.draw->marginLeft + measured.draw->marginRight));
    const auto height = static_cast<std::uint32_t>(
        std::ceil(measured.draw->height + measured.draw->marginTop + measured.draw->marginBottom));
    // With a zero margin the size checks below would pass even if margins were ignored.
    ASSERT_GT(measured.draw->marginLeft, 0.0f);

    // "左寄せ[上]": the object's position is the block's top-left corner.
    text->text.text = L"Ag";
    render.frameBuffer = frame.get();
    auto image = text->inputVideo(render);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), width);
    EXPECT_EQ(image->getHeight(), height);
    // The pivot is measured from the image's centre, so the top-left corner of an image 28 pixels
    // wide has centerX -14.
    EXPECT_FLOAT_EQ(render.centerX, -0.5f * static_cast<float>(width));
    EXPECT_FLOAT_EQ(render.centerY, -0.5f * static_cast<float>(height));
    Effect::VideoOutput standard;
    // With no position set, the pivot lands on the frame's centre at (32, 32), so the whole block
    // must lie to the right of and below that point.
    standard.outputVideo(render, *frame, image.get());
    const std::vector<float> pixels = frame->texture->readFloat();
    int ink = 0;
    // Four floats per pixel with alpha last, hence the offset of 3. Transparent pixels are
    // skipped, since only ink has to stay in the lower right quarter.
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            if (pixels[(y * 64 + x) * 4 + 3] > 0.0f) {
                ++ink;
                EXPECT_GE(x, 32u);
                EXPECT_GE(y, 32u);
            }
    // An empty frame would satisfy the loop above, so some ink is required.
    EXPECT_GT(ink, 20);

    // Centred: the pivot is the block's centre.
    text->alignment.value = 4;
    // A new object, so that zero centres cannot be confused with the pivot left in render by the
    // first image.
    Render::RenderObject centred;
    auto again = text->inputVideo(centred);
    ASSERT_TRUE(again);
    EXPECT_FLOAT_EQ(centred.centerX, 0.0f);
    EXPECT_FLOAT_EQ(centred.centerY, 0.0f);

    // No text, no image; nor for a text whose chunks print nothing.
    EXPECT_EQ(imageOf(L""), nullptr);
    EXPECT_EQ(imageOf(L"<?nothing?>"), nullptr);
    // The chunk did run, once; it is its empty output that leaves no image.
    EXPECT_EQ(engine->texts, std::vector<std::string>{"nothing"});
}

// A line whose second character is placed a hundred million pixels along
// is far too long for a texture, which would hold only its first 16384
// pixels: the picture is cut to the character those show, its other side
// whole, and the pivot keeps that character where the texture's part would
// have shown it. Centred, that part's middle is the object's position: the
// block square drawn 8192 - w / 2 pixels right of it matches the square
// alone (w wide) drawn at the position.
TEST_F(TextInputTest, ACharacterFarAlongTheLineLeavesOnlyThePictureOfWhatATextureShows)
{
    text->size.fromString("20");
    text->alignment.value = 4; // "中央揃え[中]"
    // Returns the image and leaves the matching pivot in the object passed in; the two belong
    // together when the picture is drawn later.
    const auto pictureOf = [&](const wchar_t* value, Render::RenderObject& pivot) {
        text->text.text = value;
        return text->inputVideo(pivot);
    };
    // The picture drawn by the standard output about its pivot, x pixels
    // right of the frame's centre.
    const auto drawn = [&](Media::ResourceBuffer& image, const Render::RenderObject& pivot, float x) {
        auto target = makeFrame(64, 64, filled(64 * 64, {0, 0, 0, 0}));
        Render::RenderObject placed;
        placed.frameBuffer = target.get();
        placed.positionX = x;
        // The pivot found by inputVideo() is carried over to the new object, as without it the
        // image would be centred on the position.
        placed.centerX = pivot.centerX;
        placed.centerY = pivot.centerY;
        Effect::VideoOutput standard;
        standard.outputVideo(placed, *target, &image);
        return target->texture->readFloat();
    };
    Render::RenderObject alonePivot;
    const auto alone = pictureOf(L"█", alonePivot);
    ASSERT_TRUE(alone);
    const std::vector<float> expected = drawn(*alone, alonePivot, 0.0f);
    // Both ways of writing the jump are tried, the second one also with several characters and
    // with a further jump behind the first.
    for (const wchar_t* far : {L"█<p99999999,0>A", L"█<p+99999999,+0>A<p+99999999,+0>AAAA"}) {
        SCOPED_TRACE(System::toUtf8String(far));
        Render::RenderObject pivot;
        const auto cut = pictureOf(far, pivot);
        ASSERT_TRUE(cut);
        EXPECT_LE(cut->getWidth(), 3 * alone->getWidth()) << "not the 16384 pixels a texture could hold";
        Render::RenderObject linePivot;
        // The same line without the jump gives the height to expect: the character that was cut
        // away still counts for the line.
        EXPECT_EQ(cut->getHeight(), pictureOf(L"█A", linePivot)->getHeight()) << "the line's own height";
        EXPECT_FLOAT_EQ(pivot.centerY, linePivot.centerY);

        // The middle of 16384 pixels is 8192, and the square at the line's start has its centre w
        // / 2 in. For w = 20 it lies 8182 pixels left of the position, so a shift of 8182 brings
        // it to the frame's centre, where the lone square was drawn.
        const std::vector<float> actual = drawn(*cut, pivot, 8192.0f - static_cast<float>(alone->getWidth()) * 0.5f);
        ASSERT_EQ(actual.size(), expected.size());
        int ink = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            ASSERT_NEAR(actual[i], expected[i], 1e-3f) << "texel " << i / 4 << " channel " << i % 4;
            // Counts the clearly opaque pixels of the expected picture, so that two empty frames
            // cannot pass as equal.
            ink += i % 4 == 3 && expected[i] > 0.5f ? 1 : 0;
        }
        EXPECT_GT(ink, 20);
    }
}

// ---- characters as objects -----------------------------------------------

class TextCharacters : public TextInputTest {
protected:
    void SetUp() override
    {
        TextInputTest::SetUp();
        scene.setVideoRate(30, 1);
        output->standard.x.movement = Effect::findMovement(L"直線移動");
        // Movement values are stored as integers scaled by the item's denominator, so 300 has to
        // be multiplied by it; with a denominator of 100 it would be stored as 30000.
        output->standard.x.values = {0, Effect::nearest(300 * output->standard.x.denominator)};
        object = place(scene, 0, 0, 99, {text, output});
        // The filter sits on its own object one layer below the text, over the same frames, and is
        // reached through the collected chain.
        place(scene, 1, 0, 99, {filter});
        text->perCharacter.value = true;
        text->size.fromString("20");
        text->text.text = L"abc";
        render.scene = &scene;
        render.frame = 10;
        // Frame and time are set before the object is selected and its chain collected; a test
        // that moves to another frame selects the object again.
        render.setTime(10.0);
        render.setCurrentObject(object.get());
        render.collectObjectChain(1);
    }

    // Declared before the scene and the filter, so it outlives the effects that write to it.
    Journal journal;
    Edit::Scene scene{0};
    std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
    std::shared_ptr<FakeEffect> filter =
        std::make_shared<FakeEffect>(journal, "f", Effect::EffectType::Filter, Effect::EffectMedia::Video);
    std::shared_ptr<Edit::Object> object;
};

TEST_F(TextCharacters, EachCharacterIsAnObjectThroughTheFiltersAndTheOutput)
{
    // The third character appears after 0.2 s, which is frame 6, so all three are visible at frame
    // 20.
    text->displaySpeed.fromString("10"); // a character every 0.1 s: 3 frames at 30 fps
    render.setTime(20.0);
    render.frame = 20;
    render.setCurrentObject(object.get());
    // Null here does not mean that nothing was drawn: each character has already gone through the
    // filter and the output on its own, and no image is left for the caller.
    EXPECT_EQ(text->inputVideo(render), nullptr);
    EXPECT_THAT(operations(journal), ElementsAre("f.filter", "f.filter", "f.filter"));
    ASSERT_EQ(output->drawn.size(), 3u);
    for (std::int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(output->drawn[i].index, i);
        EXPECT_EQ(output->drawn[i].count, 3);
        // The delay is the character's appearance time in frames: 0, 3 and 6.
        EXPECT_EQ(output->drawn[i].delay, std::lround(0.1 * i * 30));
        EXPECT_GT(output->drawn[i].width, 0u);
    }
    // Left to right, on one line, after the output's own x at frame 20.
    const float x20 = static_cast<float>(300.0 * 20 / 99);
    // x20 is about 60.6. The 20 pixels of slack, one text size, allow for the first character's
    // offset from the anchor.
    EXPECT_GT(output->drawn[0].view.positionX, x20 - 20.0f);
    EXPECT_LT(output->drawn[0].view.positionX, output->drawn[1].view.positionX);
    EXPECT_LT(output->drawn[1].view.positionX, output->drawn[2].view.positionX);
    EXPECT_FLOAT_EQ(output->drawn[0].view.positionY, output->drawn[2].view.positionY);
    EXPECT_EQ(render.characterCount, 3);
    EXPECT_EQ(render.keepTransform, 1);
    // The per-character offsets must not remain in the object once the loop is over.
    EXPECT_FLOAT_EQ(render.positionX, 0.0f);
}

TEST_F(TextCharacters, OnThePathEachCharacterStandsAtItsPointTurnedAlongThePath)
{
    text->onPath.value = true;
    // The character centres the layout hands out, for the oracle.
    TextInput::PreparedText prepared = text->prepareTextDraw(&render, L"abc");
    Media::TextDraw& draw = *prepared.draw;
    // The steps depend on each other: the lines are laid out, split mode is switched on, the
    // layout image is sized from the result and drawn, and only then can it be cut into
    // characters.
    draw.drawLines(nullptr);
    draw.split = true;
    Media::ResourceBuffer layout(static_cast<std::uint32_t>(std::ceil(draw.layoutWidth)),
                                 static_cast<std::uint32_t>(std::ceil(draw.layoutHeight)));
    draw.draw(layout);
    std::vector<float> centres;
    draw.splitImage(layout, [&](std::unique_ptr<Media::ResourceBuffer>, std::int32_t, float, float x, float y, float) {
        centres.push_back(x);
        centres.push_back(y);
    });
    // Two coordinates for each of the three characters; fewer would misalign the oracle's rows.
    ASSERT_EQ(centres.size(), 6u);

    EXPECT_EQ(text->inputVideo(render), nullptr);
    ASSERT_EQ(output->drawn.size(), 3u);
    // Three numbers per character, x, y and rotation, in the order the oracle prints them.
    std::vector<float> placed;
    for (const auto& drawn : output->drawn) {
        placed.push_back(drawn.view.positionX);
        placed.push_back(drawn.view.positionY);
        placed.push_back(drawn.view.rotationZ);
    }
    // x runs linearly 0 -> 300 over frames 0-99; y stays 0.
    const std::string expected = TestSupport::runPython(
        R"(
import sys, numpy as np
c = np.array(sys.stdin.read().split(), dtype=np.float64).reshape(-1, 2)
size, width, left, top, height, anchor_y = )" +
            fmt::format("{}, {}, {}, {}, {}, {}", prepared.size, draw.width, draw.marginLeft, draw.marginTop,
                        std::ceil(draw.height + draw.marginTop + draw.marginBottom), -0.5) +
            R"(
start = c[:, 0] - left - size / 2
f0 = np.clip(start / width, 0, 1); f1 = np.clip((start + size) / width, 0, 1)
x0 = 300 * (99 * f0) / 99; x1 = 300 * (99 * f1) / 99
angle = np.degrees(np.arctan2(0 * x1, x1 - x0))
across = c[:, 1] - (anchor_y + 0.5) * height
x = x0 - across * np.sin(np.radians(angle)); y = across * np.cos(np.radians(angle))
print(' '.join('%.3f %.3f %.3f' % v for v in zip(x, y, angle)))
)",
        TestSupport::floatText(centres));
    // The oracle turns a character's start and end into fractions of the text width and takes the
    // path at both. With size 20 and width 60, a start of 20 gives 1/3 and 2/3, hence x from 100
    // to 200. The angle is that of the line between the two points, here 0, and the height in the
    // block is applied across it.
    const std::vector<float> oracle = TestSupport::parseFloats(expected);
    ASSERT_EQ(oracle.size(), placed.size());
    // The oracle prints three decimals and the code works in floats, so the tolerance is a
    // hundredth of a pixel or degree.
    for (std::size_t i = 0; i < placed.size(); ++i)
        EXPECT_NEAR(placed[i], oracle[i], 0.01f) << i;
    EXPECT_EQ(render.characterCount, 3);

    // Vertical text turns 90 degrees further.
    output->drawn.clear();
    // The first vertical entry of the alignment table, top right.
    text->alignment.value = 9;
    text->inputVideo(render);
    ASSERT_FALSE(output->drawn.empty());
    // The path is flat and adds no angle of its own, so the whole rotation comes from the vertical
    // writing.
    for (const auto& drawn : output->drawn)
        EXPECT_FLOAT_EQ(drawn.view.rotationZ, -90.0f);
}

TEST_F(TextCharacters, ThePathCheckIsShownOnlyWithCharactersAsObjects)
{
    text->perCharacter.value = false;
    // Setting the value alone does not touch the visibility; it is worked out in this call.
    text->updateItemVisibility();
    EXPECT_FALSE(text->onPath.shown);
    text->perCharacter.value = true;
    text->updateItemVisibility();
    EXPECT_TRUE(text->onPath.shown);
}

// ---- edits -------------------------------------------------------------------

class TextEdits : public TextInputTest {
protected:
    void SetUp() override
    {
        TextInputTest::SetUp();
        scene.setVideoRate(30, 1);
        // Frames 20 to 29, both included: a length of 10 at 30 frames per second.
        object = place(scene, 0, 20, 29, {text});
        text->text.text = L"abcd";
        text->autoLength.value = true;
    }
    // What value holds depends on the type: the changed item for 1, a file path for 2, and null
    // for the others used here.
    bool send(std::int32_t type, const void* value)
    {
        Effect::ItemEvent event;
        event.type = type;
        event.object = object.get();
        event.value = reinterpret_cast<std::intptr_t>(value);
        return text->itemEvent(event);
    }
    // Both ends belong to the object, hence the 1.
    std::int32_t length() const { return object->end - object->start + 1; }

    // The services are declared ahead of the scene and the object, so they are destroyed after
    // them.
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::Scene scene{0};
    std::shared_ptr<Edit::Object> object;
};

TEST_F(TextEdits, TheLengthFollowsTheTimeTheTextNeedsToAppear)
{
    // Speed 0 shows everything at once: the length stays.
    EXPECT_TRUE(send(1, &text->displaySpeed));
    EXPECT_EQ(length(), 10);
    // Four characters at 10 per second: 0.4 s = 12 frames, from the start.
    text->displaySpeed.fromString("10");
    EXPECT_TRUE(send(1, &text->displaySpeed));
    // The start is fixed and the end moves, to 20 + 12 - 1 = 31.
    EXPECT_EQ(object->start, 20);
    EXPECT_EQ(length(), 12);
    // One undo record of the object per fitting by an item change.
    EXPECT_EQ(undo.getPendingCount(), 1u);
    // Dragging the start fits counted from the end, without an undo record
    // of its own (the drag keeps one).
    text->text.text = L"ab";
    EXPECT_TRUE(send(4, nullptr));
    // Here the end stays at 31 and the start moves: two characters take 0.2 s or 6 frames, so the
    // object begins at 26.
    EXPECT_EQ(object->end, 31);
    EXPECT_EQ(length(), 6);
    EXPECT_EQ(undo.getPendingCount(), 1u);
    // Off, or with a moving speed, or with sections: nothing changes.
    text->autoLength.value = false;
    text->text.text = L"abcdefgh";
    // Eight characters would need 24 frames, so a length still at 6 shows that the fitting was
    // skipped.
    send(1, &text->text);
    EXPECT_EQ(length(), 6);
    // Fitting is switched on again, and the movement is removed before the sections are set, so
    // that each condition is tested alone.
    text->autoLength.value = true;
    text->displaySpeed.movement = Effect::findMovement(L"直線移動");
    send(5, nullptr);
    EXPECT_EQ(length(), 6);
    text->displaySpeed.movement = nullptr;
    object->sectionOffsets = {2};
    send(5, nullptr);
    EXPECT_EQ(length(), 6);
    // Other events are not the text's.
    EXPECT_FALSE(send(3, nullptr));
}

TEST_F(TextEdits, ADroppedTextFileReplacesTheText)
{
    TestSupport::TempFolder folder;
    const auto upper = folder.path() / "X.TXT";
    // Binary mode writes the bytes as given: UTF-8 without a byte order mark, with a CRLF that
    // must survive loading. The upper-case extension checks that letter case is ignored.
    std::ofstream(upper, std::ios::binary) << "\xE3\x81\x93\xE3\x82\x93\r\nnext";
    EXPECT_TRUE(text->acceptFile(0, upper.wstring()));
    // Only an extension at the very end of the file name counts, not one in a folder name or in
    // front of another extension.
    for (const wchar_t* refused : {L"/a/b.txt.bak", L"/a/txt", L"/a.txt/b", L"/a/b.text"})
        EXPECT_FALSE(text->acceptFile(0, refused)) << System::toUtf8String(refused);
    // The event holds a bare pointer to the path. The temporary string lives until the end of the
    // full expression, which covers the call.
    EXPECT_TRUE(send(2, upper.wstring().c_str()));
    EXPECT_EQ(text->text.text, L"こん\r\nnext");

    // A legacy file, written by Python in code page 932.
    const auto legacy = folder.path() / "legacy.txt";
    // These bytes are not valid UTF-8, so the loader has to fall back to the legacy code page to
    // get the text right.
    TestSupport::runPython(fmt::format("open(r'{}', 'wb').write('日本語'.encode('cp932'))\n", legacy.string()), "");
    EXPECT_TRUE(send(2, legacy.wstring().c_str()));
    EXPECT_EQ(text->text.text, L"日本語");

    // An unreadable file posts the error and keeps the text.
    TestSupport::LogCapture log;
    const std::wstring missing = (folder.path() / "missing.txt").wstring();
    EXPECT_FALSE(send(2, missing.c_str()));
    EXPECT_EQ(text->text.text, L"日本語");
    bool posted = false;
    // Searches the whole capture, since other lines may be logged around the error; function and
    // message must both match exactly.
    for (const auto& line : log.lines())
        posted |= line.function == "Dialog::postError" && line.message == "ファイルの読み込みに失敗しました";
    EXPECT_TRUE(posted);
}

// ---- script input --------------------------------------------------------

class ScriptInputTask : public TextInputTest {
protected:
    void SetUp() override
    {
        TextInputTest::SetUp();
        // The prototype gets its resource before the script definition is stored, and the input
        // under test is made from it only after that.
        prototype->createResource();
        prototype->setScriptText({L"星", "draw the star"}, {}, nullptr, nullptr);
        // create() returns the base type; the cast is valid because a ScriptInput creates another
        // ScriptInput.
        input = std::static_pointer_cast<Effect::ScriptInput>(prototype->create());
        object = place(scene, 0, 0, 9, {input, output});
        place(scene, 1, 0, 9, {filter});
        render.scene = &scene;
        render.frame = 5;
        render.setTime(5.0);
        render.setCurrentObject(object.get());
        render.collectObjectChain(1);
    }

    Journal journal;
    Edit::Scene scene{0};
    std::shared_ptr<Effect::ScriptInput> prototype = std::make_shared<Effect::ScriptInput>(L"");
    std::shared_ptr<Effect::ScriptInput> input;
    std::shared_ptr<FakeEffect> output = std::make_shared<FakeEffect>(journal, "out", Effect::EffectType::Output);
    std::shared_ptr<FakeEffect> filter = std::make_shared<FakeEffect>(journal, "f", Effect::EffectType::Filter);
    std::shared_ptr<Edit::Object> object;
};

TEST_F(ScriptInputTask, MadeFromThePrototypeItSharesItsDefinition)
{
    // Compares pointers: the definition is shared with the prototype and not copied.
    EXPECT_EQ(input->commonResource, prototype->commonResource);
    EXPECT_EQ(std::wstring(input->name), L"星");
    EXPECT_EQ(std::wstring(input->category), L"カスタムオブジェクト");
    EXPECT_EQ(input->type, Effect::EffectType::Input);
    EXPECT_EQ(input->media, Effect::EffectMedia::Video);
    EXPECT_EQ(input->objectClass, Effect::EffectMedia::Video);
    Effect::ScriptInput fresh(L"");
    fresh.createResource();
    // The two messages are compared with each other, not with a literal, so the wording remains
    // the business of findScriptPlugin().
    EXPECT_EQ(TestSupport::thrownText([&] {
                  fresh.setScriptText({L"x", ""}, {}, nullptr, "LuaJIT");
              }),
              TestSupport::thrownText([&] { service.findScriptPlugin("LuaJIT"); }));
}

TEST_F(ScriptInputTask, TheImageTheScriptLeavesRunsThroughFiltersAndOutput)
{
    // The engine leaves an image of 5 x 7 as the object's buffer; the unequal sides would reveal a
    // swapped width and height.
    engine->answers["draw the star"] = Answer{L"", 5, 7};
    std::uint32_t width = 0, height = 0;
    // The callback has to hand the image back, as it owns it and the output still needs it.
    filter->onFilter = [&](std::unique_ptr<Media::ResourceBuffer> image) {
        width = image->getWidth();
        height = image->getHeight();
        return image;
    };
    render.renderObject();
    EXPECT_EQ(engine->texts, std::vector<std::string>{"draw the star"});
    EXPECT_THAT(operations(journal), ElementsAre("f.filter", "out.output"));
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 7u);
}

TEST_F(ScriptInputTask, NoImageOrAFailingScriptStopsOnlyThisObject)
{
    // The script has no answer yet, so it runs and leaves no image; neither the filter nor the
    // output may be called.
    render.renderObject();
    EXPECT_TRUE(journal.empty());

    engine->answers["draw the star"] = Answer{L"", 0, 0, true};
    // Capturing starts after the first run, so the single warning expected below belongs to the
    // failing script.
    TestSupport::LogCapture log;
    render.renderObject();
    EXPECT_TRUE(journal.empty());
    const auto warned = warnings(log, "Effect::ScriptInput::inputVideo");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0].rfind(L"script exception: boom in draw the star", 0), 0u);

    // The next object of the frame is drawn.
    auto other = std::make_shared<FakeEffect>(journal, "in", Effect::EffectType::Input);
    other->onInput = [](Render::RenderObject&) { return std::make_unique<Media::ResourceBuffer>(2, 2); };
    auto next = place(scene, 2, 0, 9, {other, output});
    // The same render object goes on to the next layer, and its chain is collected again for the
    // newly selected object.
    render.layerIndex = 2;
    render.setCurrentObject(next.get());
    render.collectObjectChain(1);
    render.renderObject();
    // The filter on layer 1 belongs to the object before it, so it must not appear here.
    EXPECT_THAT(operations(journal), ElementsAre("in.input", "out.output"));
}

} // namespace
