// The image file, figure, frame-buffer and preceding-object inputs on the
// headless device, and the shared tables of the effect sources. Image
// sequences are made by ImageMagick at test time, one solid colour per file,
// and each frame's picture is read back; the numbered-name pattern is
// checked against Python's re module.

#include "cache/CacheService.h"
#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectSourceTables.h"
#include "effect/SectionPosition.h"
#include "effect/object/BeforeObjectLoad.h"
#include "effect/object/FigureLoad.h"
#include "effect/object/FrameLoad.h"
#include "effect/object/ImageLoad.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "system/StringHelper.h"
#include "window/ToolTips.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Effect::ItemEvent;

// Feeds image files, figures, a frame buffer and a render worker's kept images through the effect
// inputs and compares the returned pictures with known colours and sizes. The table checks need no
// device, while the input checks share a fixture whose render context at() moves from frame to
// frame. An input is set up through its item fields, told of a change by an item event where the
// check needs one, then asked for its picture or file name. File pictures carry a colour computed
// from their number, so one texel tells which file was shown. Rejected files are recognised by the
// message below in the captured log.
constexpr const char* kUnsupported = "このファイルには対応していません";

// The colour of file number k of a sequence: 8-bit red, green, blue.
std::array<int, 3> colorOf(int number)
{
    // Red rises by 2 per number, so numbers 0 to 127 give distinct colours, and blue tells apart
    // numbers 128 apart. Number 99 gives 198, 57 and 3663 % 256 = 79. The number must not be
    // negative, or the remainders would leave the 8-bit range.
    return {number * 2 % 256, 255 - number * 2 % 256, number * 37 % 256};
}

// Makes one 2 x 2 PNG per number, named stem + number in four digits, in a
// single ImageMagick run.
void makeSequence(const std::filesystem::path& folder, const std::string& stem, const std::vector<int>& numbers)
{
    // One command line is built up for the whole sequence, so a single process start makes up to a
    // hundred pictures. The output paths go in single quotes, so the folder and stem must not
    // contain that character.
    std::string command = "/usr/bin/convert -size 2x2";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto [r, g, b] = colorOf(numbers[i]);
        char name[64];
        // Four digits are a minimum width: 5 becomes 0005, while a longer number would keep its
        // digits. The buffer cuts a name off at 63 characters, so stems have to stay short.
        std::snprintf(name, sizeof name, "%s%04d.png", stem.c_str(), numbers[i]);
        command += " xc:'rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")'";
        // The last picture is the command's output.
        command += (i + 1 < numbers.size() ? " -write 'PNG32:" : " 'PNG32:") + (folder / name).string() + "'";
        // A picture written with -write stays in ImageMagick's image list. Deleting it leaves the
        // next colour alone there; otherwise later outputs would hold several pictures.
        if (i + 1 < numbers.size())
            command += " +delete";
    }
    command += " 2>&1";
    // A fatal assertion in a helper returns from the helper only. The calling test is marked
    // failed but runs on, and then meets missing files.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The device and the 2-D service live for the whole suite, while the folder, the services, the
// object and the render context below are new for every test. A test may therefore change the
// object's range or the context's pointers without putting them back.
class InputEffects : public TestSupport::GpuTest {
protected:
    // Figures draw their outlines with the 2-D service's geometries.
    static void SetUpTestSuite()
    {
        // The base's set-up comes first and its tear-down last, so the 2-D service lives entirely
        // within what the base provides.
        GpuTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        // The pointer is static and outlives the suite; clearing it leaves no dangling address if
        // the suite is set up again in the same process.
        direct2D_ = nullptr;
        GpuTest::TearDownTestSuite();
    }
    static inline Media::Direct2DService* direct2D_ = nullptr;

    void SetUp() override
    {
        GpuTest::SetUp();
        // Frames 0 to 300 cover the highest frame asked for here, 200. The range is set before
        // at(0), which builds the section position from this object.
        object.start = 0;
        object.end = 300;
        render.object = &object;
        render.device = &direct3D();
        at(0);
    }

    // Moves the context to a frame by setting frame number, time and section position together, so
    // that an input sees the same moment whichever one it reads. After changing the object's
    // range, call it again, since the section position is made from the object at that time.
    void at(std::int32_t frame)
    {
        render.frame = frame;
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(object, frame, frame);
    }

    // The RGBA floats of an image, row 0 first.
    static std::vector<float> texels(Media::ResourceBuffer& image) { return image.texture->readFloat(); }

    // The 8-bit colour of the first texel.
    static std::array<int, 3> firstColor(Media::ResourceBuffer& image)
    {
        // Rounds instead of truncating, because a channel such as 57 / 255 may come back slightly
        // low and would then turn into 56. One texel is enough for the solid-colour files; the
        // image must have at least one.
        const std::vector<float> rgba = texels(image);
        return {static_cast<int>(std::lround(rgba[0] * 255)), static_cast<int>(std::lround(rgba[1] * 255)),
                static_cast<int>(std::lround(rgba[2] * 255))};
    }

    // Chooses the path as the user does in the setting window.
    static bool chooseFile(Effect::ImageLoad& effect, const std::wstring& path)
    {
        // The path has to be in the item before the event is sent, because the event carries only
        // the item's address and the handler reads the path from there. The result is false when
        // the file is refused.
        effect.file.path = path;
        ItemEvent event;
        event.type = 1;
        // The cast to the base class comes before the cast to an integer: the receiver can only
        // turn the number back into an EffectItem pointer if it was made from one, as the base
        // part may lie at another address than the derived item.
        event.value = reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&effect.file));
        return effect.itemEvent(event);
    }

    static int postedErrors(const TestSupport::LogCapture& log)
    {
        // Function and message must both match, so other errors and other writers of the same text
        // are not counted. Each match adds 1 through the conversion from bool.
        int count = 0;
        for (const auto& line : log.lines())
            count += line.function == "Dialog::postError" && line.message == kUnsupported;
        return count;
    }

    // Members are destroyed in reverse order, so the folder and its files outlast the services
    // declared after it.
    TestSupport::TempFolder folder;
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
    // Declared before the render context, which keeps a plain pointer to it, so the object is
    // destroyed after the context.
    Edit::Object object;
    Render::RenderObject render;
};

// ---- the tables ----------------------------------------------------------------

TEST(SourceTables, NumberedNamePatternSplitsNamesAsPythonsReDoes)
{
    // The list covers both outcomes. "a1.b2.png" splits into a1.b, 2 and .png, since only the
    // digits right before the last dot count. "7.png" fails because stem and number need a
    // character each, "12" and "a12." lack a full extension, and "1a.png" has a letter before the
    // dot.
    const std::vector<std::wstring> names = {L"img001.png", L"001.png",       L"noDigits.png", L"a1.b2.png",
                                             L"x.png",      L"shot_0099.PNG", L"7.png",        L"dir/seq12.tif",
                                             L"12",         L"a12.",          L"1a.png"};
    std::string input;
    std::string ours;
    for (const std::wstring& name : names) {
        // Every name ends with a newline, so the script's split yields one empty piece at the end,
        // which its [:-1] drops. Both sides then produce one line per name, with "-" for no match.
        input += System::toUtf8String(name) + "\n";
        std::wsmatch match;
        if (std::regex_match(name, match, Effect::SourceTables::numberedFilePattern()))
            ours += System::toUtf8String(match[1].str() + L"|" + match[2].str() + L"|" + match[3].str()) + "\n";
        else
            ours += "-\n";
    }
    const std::string python = TestSupport::runPython(R"(import re, sys
pattern = re.compile(r'^(.+?)([0-9]+)(\.[^.]+)$')
for name in sys.stdin.read().split('\n')[:-1]:
    m = pattern.match(name)
    print('|'.join(m.groups()) if m else '-')
)",
                                                      input);
    EXPECT_EQ(ours, python);
    // The cases the names are known for.
    std::wsmatch match;
    // A match holds iterators into the string it was made from, so the name is kept in a variable
    // that lives as long as the groups are read.
    const std::wstring first = L"img001.png";
    ASSERT_TRUE(std::regex_match(first, match, Effect::SourceTables::numberedFilePattern()));
    EXPECT_EQ(match[1].str() + L"," + match[2].str() + L"," + match[3].str(), L"img,001,.png");
    const std::wstring digitsOnly = L"001.png";
    ASSERT_TRUE(std::regex_match(digitsOnly, match, Effect::SourceTables::numberedFilePattern()));
    // The stem is matched lazily but needs at least one character, so it takes the first 0 and
    // leaves 01 as the number. Code that rebuilds a file name from the parts has to put that digit
    // back.
    EXPECT_EQ(match[1].str() + L"," + match[2].str() + L"," + match[3].str(), L"0,01,.png");
}

// The identifiers in the orientation table have gaps: 0 and 3 have names, while 1 and 2 must give
// null rather than a neighbouring entry.
TEST(SourceTables, CameraOrientationAndWaveformPresets)
{
    using namespace Effect::SourceTables;
    EXPECT_STREQ(findEntry(objectOrientation(), 0), L"標準");
    EXPECT_STREQ(findEntry(objectOrientation(), 3), L"カメラの方を向く");
    EXPECT_EQ(findEntry(objectOrientation(), 1), nullptr);
    EXPECT_EQ(findEntry(objectOrientation(), 2), nullptr);

    struct Row {
        const wchar_t* name;
        std::array<int, 6> values;
    };
    const Row expected[] = {{L"Type1", {0, 0, 0, 0, 0, 0}},
                            {L"Type2", {200, 100, 50, 50, 0, 0}},
                            {L"Type3", {32, 40, 25, 25, 1, 0}},
                            {L"Type4", {0, 0, 0, 0, 1, 0}},
                            {L"Type5", {40, 40, 80, 0, 1, 1}}};
    // Fatal, because the loop indexes the presets by the expected table's length and would read
    // past a shorter one.
    ASSERT_EQ(waveformPresets().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const WaveformPreset& preset = waveformPresets()[i];
        EXPECT_STREQ(preset.name, expected[i].name);
        // Copies the fields in the column order of the expected rows, so one comparison covers a
        // preset. The two orders must be changed together.
        const std::array<int, 6> values = {
            preset.horizontalResolution, preset.verticalResolution, preset.horizontalSpacing,
            preset.verticalSpacing,      preset.spectrum,           preset.mirror};
        EXPECT_EQ(values, expected[i].values) << "preset " << i;
    }
    // The filter is two strings in one array: a label, a null, then the pattern. The label has 15
    // characters, so the pattern is read from index 16, just past the first null.
    EXPECT_EQ(std::wstring(kObjFileFilter) + L"|" + (kObjFileFilter + std::wcslen(kObjFileFilter) + 1),
              L"ObjFile (*.obj)|*.obj");
    // The comparison stops at the first null, so only the label of this filter is checked.
    EXPECT_STREQ(kAllFileFilter, L"AllFile (*.*)");
}

// ---- image file input ----------------------------------------------------------

TEST_F(InputEffects, SequenceFromItsFirstFileShowsFileKAtFrameKAndTheLastFileAfter)
{
    std::vector<int> numbers;
    for (int k = 0; k < 100; ++k)
        numbers.push_back(k);
    makeSequence(folder.path(), "shot_", numbers);
    Effect::ImageLoad image;
    ASSERT_TRUE(chooseFile(image, folder.wstr() + L"/shot_0000.png"));
    // The flag is set straight on the item with no event; the lookups that follow must still
    // notice it.
    image.sequence.value = true;
    // Runs five frames past the last file, where the expected number stays at 99.
    for (int frame = 0; frame <= 104; ++frame) {
        at(frame);
        auto picture = image.inputVideo(render);
        ASSERT_NE(picture, nullptr) << "frame " << frame;
        EXPECT_EQ(firstColor(*picture), colorOf(std::min(frame, 99))) << "frame " << frame;
    }
    // The flag off: the chosen file on every frame.
    image.sequence.value = false;
    // Frame 50 tells the two modes apart: a sequence still running would give 100, 155, 58, while
    // the chosen file 0 gives 0, 255, 0.
    at(50);
    EXPECT_EQ(firstColor(*image.inputVideo(render)), colorOf(0));
}

TEST_F(InputEffects, SequenceStartsAtTheChosenNumberAndFillsGapsFromBelow)
{
    struct Case {
        const char* name;
        std::vector<int> files;
        int displayNumber; // -1: the plain 0, frame-driven
        std::vector<std::pair<int, int>> frameToFile;
    };
    // Frames are matched to the number in the name, not counted from the chosen file: frame 11
    // shows file 11, not the twelfth one. Numbers below the chosen 10 are held at 10 even where
    // file 5 exists, and a missing 12 falls back to 11. A set display number replaces the frame,
    // so 11 shows file 11 at frames 0 and 40 alike.
    const Case cases[] = {
        {"from 10, with a 5 beside it",
         {5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
         -1,
         {{0, 10}, {5, 10}, {10, 10}, {11, 11}, {15, 15}, {19, 19}, {20, 19}, {200, 19}}},
        {"a gap at 12", {10, 11, 13}, -1, {{11, 11}, {12, 11}, {13, 13}, {14, 13}}},
        {"display number below the chosen file", {10, 11, 12}, 5, {{0, 10}, {40, 10}}},
        {"display number inside the run", {10, 11, 12}, 11, {{0, 11}, {40, 11}}},
    };
    int caseIndex = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, as a listing would otherwise pick up the numbers of
        // earlier cases.
        const auto caseFolder = folder.path() / std::to_string(caseIndex++);
        std::filesystem::create_directories(caseFolder);
        makeSequence(caseFolder, "shot_", c.files);
        Effect::ImageLoad image;
        // Number 10 is chosen in every case, so every file list has to contain it.
        ASSERT_TRUE(chooseFile(image, caseFolder.wstring() + L"/shot_0010.png"));
        image.sequence.value = true;
        if (c.displayNumber >= 0)
            image.displayNumber.values = {c.displayNumber};
        for (const auto& [frame, file] : c.frameToFile) {
            at(frame);
            auto picture = image.inputVideo(render);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(firstColor(*picture), colorOf(file)) << "frame " << frame;
        }
    }
}

TEST_F(InputEffects, SequenceNamesThatOnlyShareTheWildcardOrAreTooLongAreLeftOut)
{
    makeSequence(folder.path(), "s", {10, 11});
    // "s_x12.png" lists under "s*.png" but is no number of this sequence;
    // a number too long for 32 bits empties the sequence, so the chosen
    // file shows everywhere.
    std::filesystem::copy_file(folder.path() / "s0011.png", folder.path() / "s_x12.png");
    Effect::ImageLoad image;
    ASSERT_TRUE(chooseFile(image, folder.wstr() + L"/s0010.png"));
    image.sequence.value = true;
    // Frame 12 would select "s_x12.png" if that name were taken as number 12. Getting s0011 shows
    // that it was left out and the highest number below was used.
    at(12);
    EXPECT_EQ(image.getSequenceFileName(render), folder.wstr() + L"/s0011.png");

    // 99999999999 is above 4294967295, the largest unsigned 32-bit value.
    std::filesystem::copy_file(folder.path() / "s0011.png", folder.path() / "s99999999999.png");
    ItemEvent changed;
    changed.type = 1;
    changed.value = reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&image.sequence));
    // Reporting the flag as changed marks the earlier listing stale, so the next lookup takes in
    // the file just added.
    EXPECT_TRUE(image.itemEvent(changed));
    EXPECT_EQ(image.getSequenceFileName(render), folder.wstr() + L"/s0010.png");

    // Names of digits alone keep all their digits.
    const auto digits = folder.path() / "digits";
    std::filesystem::create_directories(digits);
    makeSequence(digits, "", {10, 11});
    Effect::ImageLoad plain;
    ASSERT_TRUE(chooseFile(plain, digits.wstring() + L"/0010.png"));
    plain.sequence.value = true;
    // The frame is still 12, so the last file is expected. The pattern splits 0010 into 0 and 010,
    // and the name is right only if the stem's digit is joined on again.
    EXPECT_EQ(plain.getSequenceFileName(render), digits.wstring() + L"/0011.png");
}

TEST_F(InputEffects, SequenceLookupsOnSeveralThreadsWhileItIsMarkedStaleAgreeOnTheFiles)
{
    // The prefetch hook and the object task look up on different render
    // threads while the main thread marks the sequence stale; every lookup
    // still sees a whole listing (run under the thread sanitizer too).
    makeSequence(folder.path(), "t", {0, 1, 2, 3, 4, 5, 6, 7});
    // The one object that the threads share for writing; the lookups and the events below all go
    // to it.
    Effect::ImageLoad image;
    ASSERT_TRUE(chooseFile(image, folder.wstr() + L"/t0000.png"));
    image.sequence.value = true;
    std::atomic<int> wrong{0};
    std::vector<std::thread> lookups;
    for (int thread = 0; thread < 4; ++thread)
        lookups.emplace_back([&, thread] {
            // Object and context are local to the thread, so a data race reported here can only
            // come from the shared input, not from the test's own state.
            Edit::Object own;
            own.start = 0;
            own.end = 300;
            Render::RenderObject context;
            context.object = &own;
            for (int round = 0; round < 200; ++round) {
                // The threads start one frame apart and cycle through 0 to 9, so they ask for
                // different files at the same time. Frames 8 and 9 lie past the last file and
                // expect number 7.
                const int frame = (round + thread) % 10;
                context.frame = frame;
                context.setTime(frame);
                context.sectionPosition = Effect::SectionPosition(own, frame, frame);
                wchar_t name[16];
                std::swprintf(name, std::size(name), L"/t%04d.png", std::min(frame, 7));
                // Mismatches are counted in an atomic and checked once at the end, which keeps
                // assertions off the worker threads.
                if (image.getSequenceFileName(context) != folder.wstr() + name)
                    ++wrong;
            }
        });
    ItemEvent changed;
    changed.type = 1;
    changed.value = reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&image.sequence));
    // The files do not change while this runs, so a listing made before or after an event gives
    // the same names. A wrong name therefore means a lookup saw a half-built listing.
    for (int round = 0; round < 50; ++round)
        image.itemEvent(changed);
    // Joining comes before the count is read and before the locals captured by reference go away;
    // destroying an unjoined thread would also end the process.
    for (std::thread& lookup : lookups)
        lookup.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(InputEffects, SequenceFlagShowsTheDisplayNumber)
{
    Effect::ImageLoad image;
    EXPECT_FALSE(image.displayNumber.shown);
    image.sequence.value = true;
    ItemEvent changed;
    changed.type = 1;
    changed.value = reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&image.sequence));
    EXPECT_TRUE(image.itemEvent(changed));
    EXPECT_TRUE(image.displayNumber.shown);
    image.sequence.value = false;
    // Writing the flag alone does not touch the display number's visibility; it is worked out
    // again here or when the change event arrives.
    image.updateItemVisibility();
    EXPECT_FALSE(image.displayNumber.shown);
}

TEST_F(InputEffects, UnsupportedFileIsClearedAndReportedAndTheToolTipNamesTheReader)
{
    const auto text = folder.write("notes.txt", "not a picture\n");
    makeSequence(folder.path(), "pic", {1});
    const std::wstring picture = folder.wstr() + L"/pic0001.png";
    Effect::ImageLoad image;
    {
        // A capture per block keeps the error of the refused file out of the count for the
        // accepted one.
        TestSupport::LogCapture log;
        EXPECT_FALSE(chooseFile(image, text.wstring()));
        EXPECT_TRUE(image.file.path.empty());
        EXPECT_EQ(postedErrors(log), 1);
        EXPECT_EQ(image.inputVideo(render), nullptr);
        // With the path cleared, the name falls back to the effect's own; with a file chosen it is
        // the file name without its folder.
        EXPECT_EQ(image.getDisplayName(), L"画像ファイル");
    }
    {
        TestSupport::LogCapture log;
        EXPECT_TRUE(chooseFile(image, picture));
        EXPECT_EQ(postedErrors(log), 0);
    }
    EXPECT_EQ(image.getDisplayName(), L"pic0001.png");

    // Dropped files are taken by extension, whatever its case.
    EXPECT_TRUE(image.acceptFile(0, L"/x/A.PNG"));
    EXPECT_TRUE(image.acceptFile(0, L"/x/b.jpg"));
    EXPECT_FALSE(image.acceptFile(0, L"/x/c.txt"));
    EXPECT_FALSE(image.acceptFile(0, L"/x/noextension"));

    ItemEvent info;
    info.type = Effect::ImageLoad::kShowInfoEvent;
    EXPECT_TRUE(image.itemEvent(info));
    EXPECT_EQ(Window::ToolTips::current().text, picture + L"\nImage: 2 x 2 \nPlugin: WIC image file reader");
    EXPECT_EQ(Window::ToolTips::current().timeout, -1);

    // A file handed over by a drop becomes the path.
    ItemEvent dropped;
    dropped.type = 2;
    const std::wstring other = folder.wstr() + L"/other.png";
    // For this event type the value is the address of a null-terminated wide string, not of an
    // item, so the string must stay alive during the call.
    dropped.value = reinterpret_cast<std::intptr_t>(other.c_str());
    EXPECT_TRUE(image.itemEvent(dropped));
    // No such file was made: a drop stores the path without opening the file, unlike a choice
    // reported as a changed item.
    EXPECT_EQ(image.file.path, other);
}

// ---- figure input ----------------------------------------------------------------

TEST_F(InputEffects, FigureSizeFollowsTheAspectRatioAndRoundsUp)
{
    struct Case {
        const char* size;
        const char* aspect;
        int width; // 0: no image
        int height;
    };
    // A positive ratio shrinks the width and a negative one the height: 100 at 50 gives 100 × (1 −
    // 0.5) = 50 wide. At 99.5 the width is 0.5, below one pixel, so there is no image, while 99
    // leaves exactly 1. Size 3 at -50 gives a height of 1.5, which rounds up to 2.
    const Case cases[] = {
        {"100", "50", 50, 100}, {"100", "-50", 100, 50}, {"100", "0", 100, 100}, {"100", "100", 0, 0},
        {"100", "99.5", 0, 0},  {"100", "99", 1, 100},   {"3", "-50", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.aspect);
        Effect::FigureLoad figure;
        figure.size.fromString(c.size);
        figure.aspect.fromString(c.aspect);
        auto picture = figure.inputVideo(render);
        if (c.width == 0) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(picture->getHeight(), static_cast<std::uint32_t>(c.height));
    }
}

TEST_F(InputEffects, FractionalSizesBelowOneGiveNoImageAndOthersRoundUp)
{
    // Sizes between whole numbers come from movements: linear from 0 to 10
    // over frames 0 to 20 gives 0.5 at frame 1; 0 to 12 over 0 to 10 gives
    // 1.2 at frame 1.
    struct Case {
        double last;
        std::int32_t end;
        double size;
        int side; // 0: no image
    };
    for (const Case& c : {Case{10, 20, 0.5, 0}, Case{12, 10, 1.2, 2}}) {
        SCOPED_TRACE(c.size);
        // The end has to be set before at(1), because the interpolation depends on the section
        // position built there.
        object.end = c.end;
        at(1);
        Effect::FigureLoad figure;
        figure.size.movement = Effect::findMovement(L"直線移動");
        figure.size.values = {0, static_cast<std::int32_t>(c.last)};
        // Checks the interpolated size first, so that a fault in the movement is not mistaken for
        // one in the rounding.
        ASSERT_NEAR(figure.size.getValue(render), c.size, 1e-9);
        auto picture = figure.inputVideo(render);
        if (c.side == 0) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), static_cast<std::uint32_t>(c.side));
        EXPECT_EQ(picture->getHeight(), static_cast<std::uint32_t>(c.side));
    }
}

TEST_F(InputEffects, SquareWithTheWidestLineIsFilledInItsColour)
{
    Effect::FigureLoad figure;
    // Index 1 is the default figure, the circle, so the square has to be chosen by name. The line
    // width is left at its default, which the filled result depends on.
    EXPECT_EQ(figure.figure.index, 1);
    figure.figure.fromString("四角形");
    figure.size.fromString("64");
    figure.color.fromString("3366cc");
    auto picture = figure.inputVideo(render);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->getWidth(), 64u);
    ASSERT_EQ(picture->getHeight(), 64u);
    const std::vector<float> rgba = texels(*picture);
    // Every texel away from the anti-aliased border is the colour, opaque.
    for (int y = 1; y < 63; ++y)
        for (int x = 1; x < 63; ++x) {
            // Texels lie row by row with four floats each: x 1, y 1 starts at (64 + 1) × 4 = 260.
            const float* texel = &rgba[static_cast<std::size_t>((y * 64 + x) * 4)];
            // The tolerance is about half of one 8-bit step, 1 / 255 being roughly 0.0039, so a
            // neighbouring colour value would fail.
            ASSERT_NEAR(texel[0], 0x33 / 255.0f, 2e-3f) << x << "," << y;
            ASSERT_NEAR(texel[1], 0x66 / 255.0f, 2e-3f) << x << "," << y;
            ASSERT_NEAR(texel[2], 0xcc / 255.0f, 2e-3f) << x << "," << y;
            ASSERT_NEAR(texel[3], 1.0f, 2e-3f) << x << "," << y;
        }
}

TEST_F(InputEffects, FigureFilesAreCheckedWhenChosenAndTakenWhenDropped)
{
    const auto text = folder.write("figure.txt", "no svg here\n");
    const auto svg = folder.write("Star.SVG",
                                  "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                  "<rect x='0' y='0' width='10' height='10' fill='#000000'/></svg>");
    Effect::FigureLoad figure;
    EXPECT_TRUE(figure.acceptFile(0, svg.wstring()));
    EXPECT_FALSE(figure.acceptFile(0, text.wstring()));

    ItemEvent dropped;
    dropped.type = 2;
    const std::wstring svgPath = svg.wstring();
    dropped.value = reinterpret_cast<std::intptr_t>(svgPath.c_str());
    EXPECT_TRUE(figure.itemEvent(dropped));
    // An index of -1 means that the figure comes from the path and not from the built-in list.
    EXPECT_EQ(figure.figure.index, -1);
    EXPECT_EQ(figure.figure.path, svgPath);
    EXPECT_EQ(figure.getDisplayName(), L"Star.SVG");
    ItemEvent changed;
    changed.type = 1;
    changed.value = reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&figure.figure));
    EXPECT_TRUE(figure.itemEvent(changed));
    // The monochrome file takes the item's colour.
    figure.size.fromString("8");
    figure.color.fromString("ff0000");
    auto picture = figure.inputVideo(render);
    ASSERT_NE(picture, nullptr);
    const std::vector<float> rgba = texels(*picture);
    // The texel at column 4, row 4 of the 8 × 8 picture, well inside the shape. The file fills it
    // with black, so red can only come from the item.
    EXPECT_NEAR(rgba[(4 * 8 + 4) * 4 + 0], 1.0f, 2e-3f);
    EXPECT_NEAR(rgba[(4 * 8 + 4) * 4 + 1], 0.0f, 2e-3f);

    // An empty drop changes nothing; a text file chosen goes back to figure 1.
    dropped.value = reinterpret_cast<std::intptr_t>(L"");
    EXPECT_TRUE(figure.itemEvent(dropped));
    EXPECT_EQ(figure.figure.path, svgPath);
    // Only the path is replaced here; the index is still -1, so the change event that follows
    // checks the text file as a figure file.
    figure.figure.path = text.wstring();
    TestSupport::LogCapture log;
    EXPECT_FALSE(figure.itemEvent(changed));
    EXPECT_EQ(figure.figure.index, 1);
    EXPECT_TRUE(figure.figure.path.empty());
    EXPECT_EQ(postedErrors(log), 1);
    EXPECT_EQ(figure.getDisplayName(), L"円");
}

// ---- frame-buffer and preceding-object inputs ------------------------------------

TEST_F(InputEffects, FrameBufferCopiesKeepsOrDropsAlphaAndClears)
{
    // A half-transparent premultiplied red left column, transparent right.
    const std::vector<float> drawn = {0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0};
    struct Case {
        bool keepAlpha;
        bool clear;
        std::vector<float> image;
    };
    // Dropping the alpha sets it to 1 and leaves the colour alone: premultiplied 0.5 red stays
    // 0.5, as if laid over black. The third case expects the full picture although the frame is
    // cleared, so the copy must be taken before the clearing.
    const Case cases[] = {
        {true, false, drawn},
        {false, false, {0.5f, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0, 0, 1, 0, 0, 0, 1}},
        {true, true, drawn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keepAlpha) + std::to_string(c.clear));
        // A new frame per case, since clearing alters it. The context only borrows the pointer,
        // which dangles once the iteration ends and is set again before its next use.
        auto frame = makeFrame(2, 2, drawn);
        render.frameBuffer = frame.get();
        Effect::FrameLoad load;
        load.keepAlpha.value = c.keepAlpha;
        load.clearFrame.value = c.clear;
        auto picture = load.inputVideo(render);
        ASSERT_NE(picture, nullptr);
        TestSupport::expectHalfNear(texels(*picture), c.image);
        TestSupport::expectHalfNear(frame->texture->readFloat(), c.clear ? std::vector<float>(16, 0.0f) : drawn);
    }
    // Nothing drawn yet (the top layer): a transparent image.
    auto empty = makeFrame(2, 2, std::vector<float>(16, 0.0f));
    render.frameBuffer = empty.get();
    Effect::FrameLoad load;
    TestSupport::expectHalfNear(texels(*load.inputVideo(render)), std::vector<float>(16, 0.0f));
    render.frameBuffer = nullptr;
    EXPECT_EQ(load.inputVideo(render), nullptr);
}

TEST_F(InputEffects, PrecedingObjectTakesTheWorkersKeptImageOnlyInsideARender)
{
    Render::RenderVideoWorker worker(&direct3D(), nullptr);
    Render::ResourceCache cache{1u << 20};
    Effect::BeforeObjectLoad load;
    worker.lastObjectImage = makeBuffer(1, 1, {0.25f, 0.5f, 0.75f, 1});
    // Without the request's temporary image cache there is no render.
    render.videoWorker = &worker;
    // The refused call must also leave the kept image with the worker, so that a later call inside
    // a render can still take it.
    EXPECT_EQ(load.inputVideo(render), nullptr);
    EXPECT_NE(worker.lastObjectImage, nullptr);
    render.resourceCache = &cache;
    auto picture = load.inputVideo(render);
    ASSERT_NE(picture, nullptr);
    TestSupport::expectHalfNear(texels(*picture), {0.25f, 0.5f, 0.75f, 1});
    // Taking the image moves it out of the worker, so a second request finds nothing and returns
    // null.
    EXPECT_EQ(worker.lastObjectImage, nullptr);
    EXPECT_EQ(load.inputVideo(render), nullptr);
}

// A kept finished image, shared with the GPU-memory cache, reaches the
// preceding-object input only as a copy: drawing into what it took leaves
// the kept texture as it was.
TEST_F(InputEffects, PrecedingObjectTakesACopyOfASharedKeptImage)
{
    Render::RenderVideoWorker worker(&direct3D(), nullptr);
    Render::ResourceCache cache{1u << 20};
    Effect::BeforeObjectLoad load;
    // The test holds on to its own share, as a cache would, so the texture can still be read after
    // the worker has let go of it.
    std::shared_ptr<Media::ResourceBuffer> kept = makeBuffer(1, 1, {0.25f, 0.5f, 0.75f, 1});
    worker.lastKeptImage = kept;
    render.videoWorker = &worker;
    render.resourceCache = &cache;
    auto picture = load.inputVideo(render);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture.get(), kept.get());
    TestSupport::expectHalfNear(texels(*picture), {0.25f, 0.5f, 0.75f, 1});
    const float red[4] = {1, 0, 0, 1};
    // Two buffer objects could still share one texture, so differing addresses prove little.
    // Painting the taken picture red and reading the kept one again shows that the pixels are
    // separate.
    picture->clearColor(red);
    TestSupport::expectHalfNear(texels(*kept), {0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(worker.lastKeptImage, nullptr);
    EXPECT_EQ(load.inputVideo(render), nullptr);
}

} // namespace
