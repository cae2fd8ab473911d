// The PNG, JPEG and numbered-sequence writers: the cursor frame saved with
// and without alpha (PIL reads it back), the JPEG quality as ImageMagick
// estimates it, the sequence's names, refused extensions and the one
// overwrite question.
#include "plugin/io/JpgFileSave.h"
#include "plugin/io/OutputService.h"
#include "plugin/io/PngFileSave.h"
#include "plugin/io/SequentialFileSave.h"

#include "media/ImageService.h"

#include "ExportTestSupport.h"
#include "event/MainLoopSupport.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace ImageFileSaveTestLocal {

using ExportTest::FakeRenderer;
using ExportTest::SceneFixture;
using testing::ElementsAre;

// Saves frames of a small scene through the image writers and checks the files from outside. The
// renderer paints a pattern computed from frame number, position and channel, so the pixels of a
// file tell which frame it holds. The ImageWriters fixture owns the folder, scene, renderer and
// supply; Sequence adds the numbered-sequence writer, whose files go through prepare() (extension,
// digit count, overwrite question) before save(). External programs run through capture(), which
// merges stderr into the returned text, so a Python traceback ends up in the failed comparison
// instead of getting lost.
std::string capture(const std::string& command)
{
    // The deleter closes the pipe on return. If popen() gives null, the deleter is not run and the
    // loop below ends at once, so the result is an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), &::pclose);
    std::string output;
    char block[4096];
    std::size_t count = 0;
    // Appending by count rather than as a C string keeps zero bytes and handles the short last
    // block.
    while (pipe && (count = std::fread(block, 1, sizeof(block), pipe.get())) > 0)
        output.append(block, count);
    return output;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The declaration order matters: the renderer is made from the scene fixture and the supply from
// the renderer, so each must come after what it is built from. The tests pass the supply by
// address, so it has to outlive the file objects, which are locals of the test bodies.
class ImageWriters : public testing::Test {
protected:
    // The single-image writers save the cursor's frame, so 3 is the frame number that the PNG
    // script and the missing-frame test count on.
    ImageWriters() { fixture.scene->cursorFrame = 3; }

    TestSupport::TempFolder folder;
    // The first two numbers are the frame's width and height. The Python scripts loop over the
    // same 12 by 8 pixels, so changing them here means changing the scripts too.
    SceneFixture fixture{12, 8, 30, 1, 48000, 9};
    std::shared_ptr<FakeRenderer> renderer = fixture.makeRenderer();
    Plugin::ExportSupply supply{renderer};
    Media::ImageService images;
};

TEST_F(ImageWriters, PngWithAlphaHoldsTheStraightFrameAndWithoutIsRgb)
{
    // Makes alpha follow the pattern as the fourth channel, so the test covers partly transparent
    // pixels and not just opaque ones.
    renderer->patternAlpha = true;
    Plugin::PngFileSave writer;
    // The range 5 to 8 leaves out cursor frame 3. A writer that took a frame from the selection
    // would fail the pixel comparison.
    fixture.scene->frameRangeStart = 5;
    fixture.scene->frameRangeEnd = 8;
    for (std::int32_t transparent : {1, 0}) {
        writer.transparent = transparent;
        const auto path = folder.path() / (transparent ? "alpha.png" : "plain.png");
        Plugin::PngFileSaveFile file(path.wstring(), writer, &supply);
        // A single image asks for no notification, unlike a sequence, whose notify is expected to
        // be true.
        EXPECT_FALSE(file.notify);
        ASSERT_TRUE(file.save());
        // The flag is expected false in both passes: the writer's transparent setting changes the
        // file but not this part of the request to the renderer.
        EXPECT_FALSE(renderer->lastAlphaFlag);
    }
    // PIL reads both; the premultiplied frame of the cursor (not of the
    // selection) comes back straight within 1 per channel.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "def pattern(f, x, y, c): return (f * 37 + x * 3 + y * 11 + c * 61) % 256\n"
        "a = Image.open(sys.argv[1]); p = Image.open(sys.argv[2])\n"
        "print(a.mode, p.mode, a.info.get('dpi'))\n"
        "worst = 0\n"
        "for y in range(8):\n"
        "  for x in range(12):\n"
        "    b, g, r, al = (pattern(3, x, y, c) for c in range(4))\n"
        "    r, g, b = (min(v, al) for v in (r, g, b))\n"
        "    want = [round(v * 255 / al) if al else 0 for v in (r, g, b)] + [al]\n"
        "    got = a.getpixel((x, y))\n"
        "    if al: worst = max(worst, max(abs(u - v) for u, v in zip(got, want)))\n"
        "    else: worst = max(worst, abs(got[3]))\n"
        "print(worst)\n";
    // The script works out the expected pixel itself. At x=11, y=7 of frame 3 the pattern gives b
    // 221, g 26, r 87 and alpha 148. A premultiplied colour cannot exceed its alpha, so b is cut
    // to 148; dividing by alpha then gives the straight pixel (150, 45, 255, 148).
    const auto scriptFile = folder.write("check.py", script);
    const std::string output =
        capture("/usr/bin/python3 " + scriptFile.string() + " " + (folder.path() / "alpha.png").string() + " " +
                (folder.path() / "plain.png").string());
    // Just the two modes are fixed here; the dpi value printed after them may be anything.
    EXPECT_THAT(output, testing::StartsWith("RGBA RGB"));
    // The leading line break matters: a worst difference of 11 also ends in "1", but not in a line
    // holding 1 alone.
    EXPECT_THAT(output, testing::AnyOf(testing::EndsWith("\n0\n"), testing::EndsWith("\n1\n"))) << output;
    // color type byte of IHDR: 6 with alpha, 2 without.
    EXPECT_EQ(capture("/usr/bin/python3 -c \"import sys; d=open(sys.argv[1],'rb').read(); print(d[25])\" " +
                      (folder.path() / "alpha.png").string()),
              "6\n");
}

TEST_F(ImageWriters, JpegQualityReadsBackAsAbout90)
{
    // An untouched writer has to start at quality 90, and its setting text shows that number.
    Plugin::JpgFileSave writer;
    EXPECT_EQ(writer.quality, 90);
    EXPECT_EQ(writer.getSettingText(), L"JPEG品質:90");
    const auto path = folder.path() / "frame.jpg";
    Plugin::JpgFileSaveFile file(path.wstring(), writer, &supply);
    ASSERT_TRUE(file.save());
    // If identify fails, its message is captured instead of a number. atoi() then gives 0 for text
    // that does not start with digits, and the check below fails.
    const int quality = std::atoi(capture("identify -format %Q " + path.string()).c_str());
    // The quality is estimated from the tables stored in the file, so a difference of 1 is
    // accepted.
    EXPECT_NEAR(quality, 90, 1);
}

TEST_F(ImageWriters, AMissingCursorFrameSavesNothingAndFails)
{
    // Frame 3 is the cursor frame set by the fixture. Its absence is reported by save() returning
    // false, not by an exception, and no empty file may be left behind.
    renderer->missingFrames = {3};
    Plugin::PngFileSave writer;
    const auto path = folder.path() / "none.png";
    Plugin::PngFileSaveFile file(path.wstring(), writer, &supply);
    EXPECT_FALSE(file.save());
    EXPECT_FALSE(std::filesystem::exists(path));
}

class Sequence : public ImageWriters {
protected:
    // Each call gives a new export over the same writer and supply. Tests change the writer's
    // settings before they call this.
    std::shared_ptr<Plugin::SequentialFileSaveFile> make(const std::filesystem::path& path)
    {
        return std::make_shared<Plugin::SequentialFileSaveFile>(path.wstring(), writer, &supply);
    }
    // Puts an object on frames 0 to last and rebuilds the layers, so that the scene reaches that
    // frame. Tests call it before prepare(), since a sequence with no range set covers the scene.
    void lastFrame(std::int32_t last)
    {
        fixture.scene->createObject(1, 0, last);
        fixture.scene->rebuildLayers();
    }
    Plugin::SequentialFileSave writer;
};

TEST_F(Sequence, NamesCountFromZeroWithTheFrameCountsDigits)
{
    struct Case {
        // Both ends belong to the range, so the frame count is end - start + 1.
        std::int32_t start, end;
        std::int32_t digits;
        std::int32_t index;
        const char* name;
    };
    // The longest range below ends at 999, so the scene must reach that far.
    lastFrame(999);
    // The width comes from the frame count, not from the highest number written. Frames 0 to 98
    // are 99 frames and get two digits; 0 to 99 are 100 frames and get three, though the last file
    // is number 99. Frames 300 to 309 are ten frames numbered from 00, so the scene's frame number
    // does not appear in the name.
    const Case cases[] = {
        {0, 249, 3, 7, "shot007.png"}, {0, 8, 1, 8, "shot8.png"},      {0, 9, 2, 9, "shot09.png"},
        {0, 10, 2, 10, "shot10.png"},  {300, 309, 2, 0, "shot00.png"}, {0, 98, 2, 42, "shot42.png"},
        {0, 99, 3, 42, "shot042.png"}, {0, 999, 4, 5, "shot0005.png"},
    };
    for (const Case& c : cases) {
        fixture.scene->frameRangeStart = c.start;
        fixture.scene->frameRangeEnd = c.end;
        auto file = make(folder.path() / "shot.png");
        // The digit count and names are read after prepare(), once for each range.
        ASSERT_TRUE(file->prepare());
        EXPECT_EQ(file->getDigitCount(), c.digits);
        EXPECT_EQ(file->getFileName(c.index), (folder.path() / c.name).wstring());
    }
}

TEST_F(Sequence, TenFramesAreWrittenAsNumberedFilesOfTheRange)
{
    fixture.scene->frameRangeStart = 0;
    fixture.scene->frameRangeEnd = 9;
    // The upper-case extension must still be recognised as PNG.
    auto file = make(folder.path() / "shot.PNG");
    ASSERT_TRUE(file->prepare());
    EXPECT_EQ(file->getKind(), Plugin::SequentialFileSaveFile::Png);
    ASSERT_TRUE(file->save());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // The extension stays as typed.
    EXPECT_THAT(names, ElementsAre("shot00.PNG", "shot01.PNG", "shot02.PNG", "shot03.PNG", "shot04.PNG", "shot05.PNG",
                                   "shot06.PNG", "shot07.PNG", "shot08.PNG", "shot09.PNG"));
    // After ten frames done stands at 9, the index of the last one, while total is the count. Code
    // that shows progress has to allow for that difference of one.
    EXPECT_EQ(file->done.load(), 9);
    EXPECT_EQ(file->total.load(), 10);
    EXPECT_TRUE(file->notify);
}

// The next frame renders while the current one is encoded: each frame is
// asked for once, in order, and the look-ahead runs one frame past the
// range (it is cut at the scene's last frame, not at the range's end).
TEST_F(Sequence, EachFrameIsAskedForOnceWithOneFrameAhead)
{
    // The scene has to go on past frame 9. If it ended there, the look-ahead would be cut and
    // frame 10 would not be requested.
    lastFrame(20);
    fixture.scene->frameRangeStart = 0;
    fixture.scene->frameRangeEnd = 9;
    auto file = make(folder.path() / "shot.png");
    ASSERT_TRUE(file->prepare());
    ASSERT_TRUE(file->save());
    // The look-ahead for frame 10 may still be running on the loader thread when save() returns.
    // Without this wait the request list could be read too early.
    supply.frameCache.getLoaderThread().waitTasks();
    EXPECT_THAT(renderer->getFrameRequests(), ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "shot09.png"));
    // Frame 10 is rendered ahead but lies outside the range, so it must not become a file.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "shot10.png"));
}

// The files are encoded on several threads at once: every file still holds
// its own frame (PIL reads all forty back against the pattern of the frame
// its name gives) and is the very file one encode at a time writes, with
// and without alpha.
TEST_F(Sequence, EveryFileHoldsItsOwnFrameWhenEncodedInParallel)
{
    // No range is set, so the export covers the forty frames 0 to 39.
    lastFrame(39);
    // Without patterned alpha the colours are not cut to an alpha value, so one exact RGB
    // comparison serves both passes.
    renderer->patternAlpha = false;
    for (std::int32_t transparent : {0, 1}) {
        writer.transparent = transparent;
        // Separate base names keep the files of the two passes apart in the shared folder.
        const std::string base = transparent ? "alpha" : "plain";
        auto file = make(folder.path() / (base + ".png"));
        ASSERT_TRUE(file->prepare());
        ASSERT_TRUE(file->save());
        // Frame 5 at x=0, y=0 must read (51, 246, 185): red is 5 * 37 + 2 * 61 = 307, which wraps
        // to 51. Each frame shifts the values by 37, and no two of the forty shifts are equal
        // modulo 256, so a file holding another frame's picture cannot pass.
        const std::string script =
            "import sys\n"
            "from PIL import Image\n"
            "def pattern(f, x, y, c): return (f * 37 + x * 3 + y * 11 + c * 61) % 256\n"
            "bad = []\n"
            "for f in range(40):\n"
            "  im = Image.open('%s/%s%02d.png' % (sys.argv[1], sys.argv[2], f)).convert('RGB')\n"
            "  for y in range(8):\n"
            "    for x in range(12):\n"
            "      want = tuple(pattern(f, x, y, c) for c in (2, 1, 0))\n"
            "      if im.getpixel((x, y)) != want: bad.append((f, x, y))\n"
            "print(len(bad), bad[:3])\n";
        const auto scriptFile = folder.write("frames.py", script);
        EXPECT_EQ(capture("/usr/bin/python3 " + scriptFile.string() + " " + folder.path().string() + " " + base),
                  "0 []\n")
            << base;
        // Byte for byte the files that encoding the same frames one at a
        // time on this thread gives.
        for (std::int32_t f = 0; f < 40; ++f) {
            const auto alone = folder.path() / "alone.png";
            // Calls the encoder directly with a frame taken from the renderer, past the sequence
            // writer and its frame cache. The same file is overwritten on each round.
            Plugin::PngFileSave::savePng(*renderer->makeFrame(f, transparent ? 87 : 88), alone.wstring(),
                                         transparent == 1);
            // Forty frames give two digits, so numbers below 10 get one zero in front, as in
            // plain07.png.
            const auto name = folder.path() / (base + (f < 10 ? "0" : "") + std::to_string(f) + ".png");
            EXPECT_EQ(readBytes(name), readBytes(alone)) << name;
        }
    }
}

// An encode that fails on one of the encoding threads ends the export with
// its error on the writer's thread, as a failure on the writer's own thread
// did; the files handed over before it are complete.
TEST_F(Sequence, AFailedEncodeEndsTheExportWithItsError)
{
    lastFrame(19);
    std::filesystem::create_directory(folder.path() / "shot05.png"); // a file cannot replace a folder
    // The folder shot05.png already takes one of the names, so prepare() needs an OK to the
    // overwrite question before save() can run into the failure.
    MainLoopTest::MessageBoxRecorder boxes(Platform::MessageBox::kAnswerOk);
    auto file = make(folder.path() / "shot.png");
    ASSERT_TRUE(file->prepare());
    std::string error;
    try {
        // A failed encode leaves save() as an exception, whereas a missing frame makes it return
        // false. Callers have to handle both.
        file->save();
    } catch (const std::exception& thrown) {
        error = thrown.what();
    }
    EXPECT_THAT(error, testing::HasSubstr("shot05.png")) << error;
    // Opening the files with PIL shows that they can be read, not just that they exist.
    for (const char* name : {"shot00.png", "shot04.png"})
        EXPECT_EQ(
            capture("/usr/bin/python3 -c \"import sys; from PIL import Image; print(Image.open(sys.argv[1]).size)\" " +
                    (folder.path() / name).string()),
            "(12, 8)\n")
            << name;
}

TEST_F(Sequence, UnsupportedExtensionsAreRefused)
{
    // The list holds a near miss of "jpg", a name with no extension, another image type, and a dot
    // that belongs to the folder. The last one shows that the extension is taken from the file
    // name alone.
    for (const char* name : {"shot.jpeg", "shot", "shot.bmp", "dir.png/shot"}) {
        // A new recorder for each name makes the expected count exactly one message per refusal.
        MainLoopTest::MessageBoxRecorder boxes;
        EXPECT_FALSE(make(folder.path() / name)->prepare()) << name;
        ASSERT_EQ(boxes.requests().size(), 1u) << name;
        EXPECT_EQ(boxes.requests()[0].text, "対応していないファイル拡張子です");
        // The mask keeps the low byte with the button and icon values, so other style bits may
        // change without failing the test.
        EXPECT_EQ(boxes.requests()[0].style & 0xFF, Platform::MessageBox::kOk | Platform::MessageBox::kIconWarning);
    }
    MainLoopTest::MessageBoxRecorder boxes;
    auto jpeg = make(folder.path() / "shot.jpg");
    EXPECT_TRUE(jpeg->prepare());
    EXPECT_EQ(jpeg->getKind(), Plugin::SequentialFileSaveFile::Jpeg);
    EXPECT_TRUE(boxes.requests().empty());
}

TEST_F(Sequence, ExistingFilesAreAskedAboutOnce)
{
    fixture.scene->frameRangeStart = 0;
    fixture.scene->frameRangeEnd = 9;
    // Two of the ten names to be written, shot00.png to shot09.png, are taken, yet just one
    // question may come.
    folder.write("shot03.png", "x");
    folder.write("shot05.png", "x");
    // Cancel goes first. prepare() writes no images, so the same two files are still there when
    // the second round answers OK.
    for (int answer : {Platform::MessageBox::kAnswerCancel, Platform::MessageBox::kAnswerOk}) {
        MainLoopTest::MessageBoxRecorder boxes(answer);
        EXPECT_EQ(make(folder.path() / "shot.png")->prepare(), answer == Platform::MessageBox::kAnswerOk);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests()[0].text, "同名のファイルが存在しています\n上書きしますか？");
        EXPECT_EQ(boxes.requests()[0].style & 0xFF,
                  Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
    }
}

TEST_F(Sequence, AMissingFrameStopsTheSequence)
{
    // No range is set, so the export reaches frame 4 on its own. The checks after save() expect
    // the file of frame 3 to be there already, so encodes handed over earlier must be finished by
    // the time it returns false.
    renderer->missingFrames = {4};
    auto file = make(folder.path() / "shot.jpg");
    ASSERT_TRUE(file->prepare());
    EXPECT_FALSE(file->save());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "shot03.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "shot04.jpg"));
}

TEST_F(Sequence, TheDialogComesAgainUntilANameIsAccepted)
{
    // The first name is refused for its extension, which must bring the dialog back; the second is
    // accepted.
    std::vector<std::wstring> offered = {(folder.path() / "bad.jpeg").wstring(),
                                         (folder.path() / "good.png").wstring()};
    std::size_t shown = 0;
    // The dialog is asked neither to add an extension nor to warn about overwriting. The typed
    // name is not the name of a written file, since numbers are added to it, so prepare() does
    // both checks on its own.
    Dialog::setSaveFileHandler([&](const Dialog::SaveFileRequest& request, std::wstring& path) {
        EXPECT_FALSE(request.defaultExtension);
        EXPECT_FALSE(request.overwritePrompt);
        path = offered[shown++];
        return true;
    });
    Plugin::OutputService* none = Plugin::OutputService::current();
    ASSERT_EQ(none, nullptr);
    MainLoopTest::MessageBoxRecorder boxes;
    // createFile needs the output service's supply; a service with the fake
    // renderer provides it.
    Plugin::OutputService service(nullptr, nullptr, renderer);
    // The index relies on the order in which the service lists its writers. If another type stood
    // there, the cast to a reference would throw std::bad_cast.
    auto file = dynamic_cast<Plugin::SequentialFileSave&>(*service.getPlugins()[3]).createFile();
    // The handler holds references to locals of this test, so it is removed before an assertion
    // can leave the function.
    Dialog::setSaveFileHandler(nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(shown, 2u);
    EXPECT_EQ(file->path, offered[1]);
    // The one message is the refusal of bad.jpeg; good.png causes none.
    EXPECT_EQ(boxes.requests().size(), 1u);
}

TEST_F(Sequence, SettingTextsFollowTheValues)
{
    // A new writer starts with transparency on and quality 90. The text names both settings, as
    // the file type is not known until a name is typed.
    EXPECT_EQ(writer.getSettingText(), L"PNG透明色あり / JPEG品質:90");
    writer.transparent = 0;
    writer.quality = 75;
    EXPECT_EQ(writer.getSettingText(), L"PNG透明色なし / JPEG品質:75");
    Plugin::PngFileSave png;
    EXPECT_EQ(png.getSettingText(), L"PNGファイル(透過付き)");
    {
        // The popup shows the current entry checked; the choice sets it.
        TestSupport::MenuChooser choose(L"PNGファイル(透過無し)");
        png.showSetting();
        ASSERT_EQ(choose.shown, 1);
        ASSERT_EQ(choose.lastItems.size(), 2u);
        EXPECT_EQ(choose.lastItems[0].text, L"PNGファイル(透過付き)");
        EXPECT_TRUE(choose.lastItems[0].checked);
        EXPECT_FALSE(choose.lastItems[1].checked);
    }
    EXPECT_EQ(png.transparent, 0);
    EXPECT_EQ(png.getSettingText(), L"PNGファイル(透過無し)");
    {
        // Choosing 0 stands for closing the popup without a choice. The check mark is now on the
        // second entry, because the first popup set transparent to 0.
        TestSupport::MenuChooser escape([](Platform::MenuHandle) { return 0u; });
        png.showSetting();
        EXPECT_FALSE(escape.lastItems[0].checked);
        EXPECT_TRUE(escape.lastItems[1].checked);
    }
    EXPECT_EQ(png.transparent, 0) << "a dismissed popup changes nothing";
}

} // namespace ImageFileSaveTestLocal
