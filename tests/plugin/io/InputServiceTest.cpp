// The input service: reader order and extension maps, filter texts, the
// track prefix, the open errors and the bounded open-file cache, and input
// plug-ins trust-checked and loaded from "%Plugin%".
#include "plugin/io/ExternalInputPlugin.h"
#include "plugin/io/InputService.h"
#include "plugin/io/ModuleTrustList.h"
#include "system/IniFile.h"

#include "PluginTestEnvironment.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Plugin::InputFile;
using Plugin::InputPlugin;
using Plugin::InputService;
using PluginTest::PluginEnvironment;
using namespace std::string_literals;

// Follows a path through the input service: an optional track mark is split off, the extension
// selects the readers, and the opened file must have the wanted kind, 1 for video or 2 for audio.
// openFile() throws when a step fails, while getInputFile() and getMediaFile() return null and go
// through the cache. CountingReader records its open calls, so a cache hit shows as a list that
// did not grow. Each test builds the service itself, because the settings must be in place first
// and some are checked after the service is gone.
TEST(InputServiceMultiTrack, EncodesTheTrackAsOneCharacter)
{
    const std::wstring path = L"/media/movie.avi";
    // The mark is a colon and the character with code '0' + track. Track 10 gives 48 + 10 = 58,
    // which is a second colon; 17 gives 65, 'A'; 50 gives 98, 'b'. Track 0 adds nothing, so a
    // plain path stays as it is.
    const std::vector<std::pair<int, std::wstring>> cases = {
        {0, path}, {1, L":1" + path}, {9, L":9" + path}, {10, L"::" + path}, {17, L":A" + path}, {50, L":b" + path},
    };
    for (const auto& [track, expected] : cases) {
        EXPECT_EQ(InputService::MakeMultiTrackFileName(path, track), expected) << track;
    }
}

TEST(InputServiceMultiTrack, NamesReadBackToPathAndTrack)
{
    // The path holds characters outside ASCII, so the round trip also shows that just the mark is
    // cut off.
    const std::wstring path = L"/media/\u52D5\u753B.mp4";
    // The loop includes kMaxTrack itself. Track 0 has no mark and is read back as 0 because there
    // is none.
    for (int track = 0; track <= InputService::kMaxTrack; ++track) {
        const auto parsed = InputService::ParseMultiTrackFileName(InputService::MakeMultiTrackFileName(path, track));
        EXPECT_EQ(parsed.path, path) << track;
        EXPECT_EQ(parsed.track, track);
    }
    // MakeMultiTrackFileName() does not write ":0", but the parser accepts it as track 0 and
    // removes it.
    const auto zero = InputService::ParseMultiTrackFileName(L":0/a.avi");
    EXPECT_EQ(zero.path, L"/a.avi");
    EXPECT_EQ(zero.track, 0);
}

TEST(InputServiceMultiTrack, MarksOutsideTheTracksAreRefused)
{
    // Without a colon in first place the whole text is the path and the track is 0. That holds for
    // an empty name and for "a:1", where the colon comes later.
    for (const std::wstring name : {L"", L"/a.avi", L"a:1"}) {
        const auto parsed = InputService::ParseMultiTrackFileName(name);
        EXPECT_EQ(parsed.path, name);
        EXPECT_EQ(parsed.track, 0);
    }
    TestSupport::LogCapture log;
    // The character after the colon gives the track by subtracting 48: 'z' gives 74, 'c' gives 51,
    // just above the limit, '/' gives -1 and a space gives -16. A lone colon has no character to
    // read. The error names openFile() as its place even though the parser is called directly
    // here.
    for (const std::wstring name : {L":zclip.avi", L":c/a.avi", L":/a.avi", L":", L": a.avi"}) {
        EXPECT_EQ(TestSupport::thrownText([&] { InputService::ParseMultiTrackFileName(name); }),
                  "invalid track index.\n\n[Note]\n" + System::toUtf8String(name) +
                      "\n\n[Place]\nPlugin::InputService::openFile()");
    }
}

TEST(InputServiceMultiTrack, TrackOutsideZeroToFiftyCannotBeNamed)
{
    TestSupport::LogCapture log;
    // 51 is the first value above the limit and -1 the first below it. This message has no full
    // stop and no note, unlike the one for a mark that cannot be read.
    for (const int track : {51, 1000, -1}) {
        EXPECT_EQ(TestSupport::thrownText([&] { InputService::MakeMultiTrackFileName(L"/a.avi", track); }),
                  "invalid track index\n\n[Place]\nPlugin::InputService::MakeMultiTrackFileName()");
    }
}

// A reader that opens every file of its extensions and counts what it was
// asked; what it opens is described by the file name: "still" has one
// frame, "silent" has no audio, "sound" has audio only.
class CountingReader : public InputPlugin {
public:
    // The filter is passed on to the base class, which takes the reader's extensions from it.
    CountingReader(std::wstring name, std::wstring filter, std::uint32_t flags)
        : InputPlugin(std::move(name), std::move(filter), flags)
    {
    }
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override
    {
        // Recorded before the decline check, so a refused open counts as well.
        opened.push_back({path, track});
        if (decline)
            return nullptr;
        auto file = std::make_shared<InputFile>();
        const bool still = path.find(L"still") != std::wstring::npos;
        const bool sound = path.find(L"sound") != std::wstring::npos;
        const bool silent = path.find(L"silent") != std::wstring::npos;
        // The name decides the streams: "sound" leaves out video, "silent" and "still" leave out
        // audio, and any other name gets both.
        if (!sound)
            file->streamFlags |= InputFile::kVideo;
        if (!silent && !still)
            file->streamFlags |= InputFile::kAudio;
        // A single frame is what marks the file as a still image, which the service does not
        // cache.
        file->frameCount = still ? 1 : 100;
        return file;
    }
    // The path and track as the service passed them on, with the mark already split off.
    std::vector<std::pair<std::wstring, int>> opened;
    bool decline = false;
};

class InputServiceTest : public ::testing::Test {
protected:
    // Needs a service, so tests create that first. The maps are rebuilt after registering, because
    // the extension lookup works from them and would not find the new reader otherwise. The filter
    // holds zero characters between its parts, so callers pass it as a string literal with the s
    // suffix.
    std::shared_ptr<CountingReader> addReader(const wchar_t* name, const std::wstring& filter,
                                              std::uint32_t flags = InputPlugin::kVideo | InputPlugin::kAudio)
    {
        auto reader = std::make_shared<CountingReader>(name, filter, flags);
        service->registerReader(reader);
        service->updateExtTypeList();
        return reader;
    }
    // Gives the messages logged under one function name, in the order they were logged, so tests
    // can compare whole sequences.
    std::vector<std::string> logged(const char* function)
    {
        std::vector<std::string> lines;
        for (const auto& line : environment.log.lines()) {
            if (line.function == function)
                lines.push_back(line.message);
        }
        return lines;
    }

    // Members are destroyed in reverse order, so the service goes first. It writes its settings
    // back to the INI object when it ends, and that object must still exist then.
    PluginEnvironment environment;
    System::IniFile ini;
    std::unique_ptr<InputService> service;
};

TEST_F(InputServiceTest, PriorityOrdersTheReadersOfAnExtension)
{
    service = std::make_unique<InputService>(nullptr, &ini);
    auto image = logged("Plugin::InputService::updateExtTypeList");
    // Gives the index of a line, or the number of lines when it is absent. A missing line
    // therefore sorts last, and the extra comparison with image.size() below proves that the
    // second line, and so the first, is really there.
    const auto position = [&](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_LT(position(image, "[Image] bmp -> [Uncompressed Image File Reader]"),
              position(image, "[Image] bmp -> [WIC image file reader]"));
    EXPECT_LT(position(image, "[Image] bmp -> [WIC image file reader]"), static_cast<long>(image.size()));
    EXPECT_EQ(
        logged("Plugin::InputService::registerPlugin"),
        (std::vector<std::string>{
            "register input plugin [Uncompressed Image File Reader]", "register input plugin [WIC image file reader]",
            "register input plugin [AVI/AVI2 File Reader]", "register input plugin [Wave File Reader]"}));
    EXPECT_EQ(service->getReaders()[1]->getSectionName(), "Input.WIC image file reader");
    EXPECT_EQ(service->getImageMap().at(L"bmp").front()->getName(), L"Uncompressed Image File Reader");
    // An image extension must not turn up among the audio readers, while avi is in both maps.
    EXPECT_EQ(service->getAudioMap().count(L"bmp"), 0u);
    EXPECT_EQ(service->getAudioMap().at(L"avi").size(), 1u);
    // Ending the service is what writes the priorities to the INI object, so this must come before
    // the value is read.
    service.reset();

    // Written back at exit, read at the next start: -1 puts the platform reader first.
    EXPECT_EQ(ini.getSection("Input.WIC image file reader").findValue("priority").text, "1");
    // Changing the stored text stands for an edit between two runs. The value is picked up when
    // the next service is built.
    ini.getValueRef("Input.WIC image file reader", "priority").text = "-1";
    // Without clearing, the search would find the lines of the first start and see the old order.
    environment.log.clear();
    service = std::make_unique<InputService>(nullptr, &ini);
    image = logged("Plugin::InputService::updateExtTypeList");
    EXPECT_LT(position(image, "[Image] bmp -> [WIC image file reader]"),
              position(image, "[Image] bmp -> [Uncompressed Image File Reader]"));
    EXPECT_EQ(service->getImageMap().at(L"bmp").front()->getName(), L"WIC image file reader");
}

TEST_F(InputServiceTest, FilterTextsFollowTheMaps)
{
    // The service also works with neither a trust list nor settings.
    service = std::make_unique<InputService>(nullptr, nullptr);
    // Kept as a reference on purpose: the last check reads the same object again, so the service
    // must refill its text and not replace the string.
    const std::wstring& video = service->getVideoFilter();
    // The text is a label and a pattern list, each ended by a zero character. The s suffix keeps
    // these zeros in the literal; a plain wide literal would stop at the first one.
    EXPECT_EQ(video, L"VideoFile (*.avi;*.bmp;*.gif;*.jpg;*.png;*.tga)\0*.avi;*.bmp;*.gif;*.jpg;*.png;*.tga\0"s);
    EXPECT_EQ(service->getAudioFilter(), L"AudioFile (*.avi;*.wav)\0*.avi;*.wav\0"s);

    // Only avi and bmp left for video: the same text object shows the rebuild.
    for (const auto& reader : service->getReaders()) {
        if (reader->getName() == L"Uncompressed Image File Reader")
            reader->setExtensionText(L"bmp");
        else if (reader->getName() == L"WIC image file reader")
            reader->setExtensionText(L"bmp");
    }
    // Changing a reader's extensions does not touch the maps or filter texts until this rebuild.
    service->updateExtTypeList();
    EXPECT_EQ(video, L"VideoFile (*.avi;*.bmp)\0*.avi;*.bmp\0"s);
}

TEST_F(InputServiceTest, ExtensionOverrideIsUsedAsTyped)
{
    service = std::make_unique<InputService>(nullptr, &ini);
    auto reader = addReader(L"Counting", L"MovFile (*.mov)\0*.mov\0"s);
    EXPECT_EQ(reader->getExtensionText(), std::vector<std::wstring>{L"mov"});
    // The text is stored without changing its case, so the map key becomes "AVI".
    reader->setExtensionText(L"AVI");
    service->updateExtTypeList();
    EXPECT_EQ(reader->getExtensionText(), std::vector<std::wstring>{L"AVI"});
    EXPECT_EQ(service->getVideoMap().count(L"AVI"), 1u);
    // The file name ends in "avi" and the key is "AVI". The two do not match, so this reader is
    // not asked.
    service->getInputFile(environment.folder.path().wstring() + L"/movie.avi", 1);
    EXPECT_TRUE(reader->opened.empty());
    // The reader's own extensions as text store nothing.
    reader->setExtensionText(L"mov");
    EXPECT_EQ(reader->getExtensionText(), std::vector<std::wstring>{L"mov"});
}

TEST_F(InputServiceTest, OpenErrorsAndTheTrackPrefix)
{
    service = std::make_unique<InputService>(nullptr, &ini);
    auto reader = addReader(L"Counting", L"AviFile (*.avi)\0*.avi\0"s);
    const std::wstring v = environment.folder.path().wstring() + L"/v.avi";

    // The path carries the mark for track 3. The reader must receive the bare path and the number,
    // and the log must show them apart as well.
    const auto file = service->openFile(L":3" + v, 1);
    ASSERT_TRUE(file);
    // CountingReader does not set this field, so the service must have filled it in after the
    // open.
    EXPECT_EQ(file->reader, reader.get());
    ASSERT_EQ(reader->opened.size(), 1u);
    EXPECT_EQ(reader->opened[0], std::make_pair(v, 3));
    EXPECT_EQ(logged("Plugin::InputService::openFile").back(), "open media file [" + System::toUtf8String(v) + "]:3");

    struct Case {
        std::wstring path;
        std::int32_t kind;
        std::string message;
        std::string note;
    };
    // The cases fail at different steps: the mark is read first, then the extension is looked up
    // for the wanted kind, then the opened file is checked for it. That is why a .wav asked for as
    // video counts as not supported, while silent.avi is opened and then refused for having no
    // audio.
    const Case cases[] = {
        {L":zclip.avi", 1, "invalid track index.", ":zclip.avi"},
        {L"/m/a.xyz", 1, "not supported file.", "/m/a.xyz"},
        {L"/m/a.wav", 1, "not supported file.", "/m/a.wav"},
        {L"/m/silent.avi", 2, "file is no audio.", "/m/silent.avi"},
        {L"/m/sound.avi", 1, "file is no video.", "/m/sound.avi"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TestSupport::thrownText([&] { service->openFile(c.path, c.kind); }),
                  c.message + "\n\n[Note]\n" + c.note + "\n\n[Place]\nPlugin::InputService::openFile()");
    }
    // The extension still has readers, but none of them gives a file, which has an error text of
    // its own.
    reader->decline = true;
    EXPECT_EQ(TestSupport::thrownText([&] { service->openFile(L"/m/b.avi", 1); }),
              "can not open file.\n\n[Note]\n/m/b.avi\n\n[Place]\nPlugin::InputService::openFile()");
}

TEST_F(InputServiceTest, CacheKeepsTheMostRecentFiles)
{
    // Set before the service is built, because the limit is read from the settings at that point.
    ini.getValueRef("Input", "FileHandleMax").text = "5";
    service = std::make_unique<InputService>(nullptr, &ini);
    auto reader = addReader(L"Counting", L"AviFile (*.avi)\0*.avi\0"s);
    const auto path = [](int index) { return L"/m/v" + std::to_wstring(index) + L".avi"; };

    for (int index = 0; index < 5; ++index)
        ASSERT_TRUE(service->getInputFile(path(index), 1));
    ASSERT_TRUE(service->getInputFile(path(0), 1)); // used again: now the most recent
    ASSERT_TRUE(service->getInputFile(path(5), 1)); // evicts v1, the least recently used
    EXPECT_EQ(service->getCachedFileCount(), 5u);
    // Five opens for v0 to v4 and one for v5. The second request for v0 came from the cache.
    EXPECT_EQ(reader->opened.size(), 6u);

    // Leaves out v1, since asking for it would open it again and push another file out. The
    // requests also renew the order, so v0 is the oldest afterwards.
    for (int index : {0, 2, 3, 4, 5})
        service->getInputFile(path(index), 1);
    EXPECT_EQ(reader->opened.size(), 6u); // all still cached
    service->getInputFile(path(1), 1);
    EXPECT_EQ(reader->opened.size(), 7u); // v1 was opened again
    EXPECT_EQ(service->getCachedFileCount(), 5u);

    // A still image is never cached; the key includes the track prefix.
    service->getInputFile(L"/m/still.avi", 1);
    service->getInputFile(L"/m/still.avi", 1);
    // Both requests for the still image opened it: 7 + 2 = 9.
    EXPECT_EQ(reader->opened.size(), 9u);
    // v2 is already cached under its plain name, yet the name with a mark opens it again, because
    // another track needs an open file of its own.
    service->getInputFile(L":1/m/v2.avi", 1);
    EXPECT_EQ(reader->opened.size(), 10u);

    // Lowering the limit drops the surplus files at once, not at the next open.
    service->setFileHandleMax(2);
    EXPECT_EQ(service->getCachedFileCount(), 2u);
    service->closeAllFiles();
    EXPECT_EQ(service->getCachedFileCount(), 0u);
    // Ending the service stores the limit set at run time, so the settings hold 2 and no longer
    // the 5 it started with.
    service.reset();
    EXPECT_EQ(ini.getSection("Input").findValue("FileHandleMax").text, "2");
}

TEST_F(InputServiceTest, WrongKindGivesNothingAndCachesNothing)
{
    service = std::make_unique<InputService>(nullptr, &ini);
    auto reader = addReader(L"Counting", L"AviFile (*.avi)\0*.avi\0"s);
    // The lines from starting the service are dropped, so the count below covers just this
    // request.
    environment.log.clear();
    // The reader opens the file, but it has no audio. The result is null and the opened file is
    // not kept.
    EXPECT_FALSE(service->getInputFile(L"/m/silent.avi", 2));
    EXPECT_EQ(service->getCachedFileCount(), 0u);
    // The failure is logged once where it was built (the built-in AVI reader
    // also logs that the made-up path does not exist).
    const std::vector<std::string> lines = logged("Exception");
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "file is no audio. in Plugin::InputService::openFile() [/m/silent.avi]"),
        1);

    // Cached as video, then found for audio without a second open.
    EXPECT_TRUE(service->getInputFile(L"/m/silent.avi", 1));
    // The cached file is found but has no audio, so the answer is null without asking the reader
    // again.
    EXPECT_FALSE(service->getInputFile(L"/m/silent.avi", 2));
    // One open for the refused audio request and one for the video request that was cached.
    EXPECT_EQ(reader->opened.size(), 2u);
    // getMediaFile() takes no kind; it tries video first and falls back to audio.
    EXPECT_TRUE(service->getMediaFile(L"/m/silent.avi"));
    EXPECT_TRUE(service->getMediaFile(L"/m/sound.avi")); // video refused, then audio
    // An empty path gives null. The unreadable mark below makes openFile() throw, but
    // getMediaFile() turns that into null as well.
    EXPECT_FALSE(service->getInputFile(L"", 1));
    EXPECT_FALSE(service->getMediaFile(L":zclip.avi"));
}

TEST_F(InputServiceTest, TrustedInputPluginsAreLoadedFromThePluginFolder)
{
    // The same library goes in under two names, so the answer to the trust question is what
    // separates the loaded one from the declined one.
    environment.install("xyz.voi2", "xyz.voi2");
    environment.install("xyz.voi2", "declined.voi2");
    PluginEnvironment::write(environment.plugins / "broken.voi2", "not a library");
    environment.trustAnswer = true;
    // Written before the trust list is built. The stored 0 does not settle the matter: three
    // questions are still expected below, one for each of the three files.
    PluginEnvironment::write(environment.appData / "module.ini", "[declined.voi2]\r\ntrust=0\r\n");
    Plugin::ModuleTrustList trust;
    // Decides by the file name inside the question, so the outcome does not depend on the order in
    // which the folder is read.
    environment.trustDecision = [](const Platform::MessageBox::Request& question) {
        return question.text.find("declined.voi2") == std::string::npos;
    };
    service = std::make_unique<InputService>(&trust, &ini);
    EXPECT_EQ(environment.trustQuestions().size(), 3u);
    // The broken library fails to register with the reader's class name.
    const auto errors = environment.errorTexts();
    // The declined plug-in causes no error message; just the one that was accepted but cannot be
    // loaded does.
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The system's own text after it may vary.
    EXPECT_EQ(errors[0].rfind("failed to register input plugin. [class Plugin::ExternalInputPlugin]\n\n"
                              "LoadLibrary() failed.",
                              0),
              0u)
        << errors[0];

    // The four built-in readers and the one plug-in that was both accepted and loadable.
    ASSERT_EQ(service->getReaders().size(), 5u);
    const auto& plugin = service->getVideoMap().at(L"xyz");
    ASSERT_EQ(plugin.size(), 1u);
    EXPECT_EQ(plugin[0]->getName(), L"Test Xyz Reader");
    EXPECT_EQ(plugin[0]->getInformation(), L"Test Xyz Reader information");
    EXPECT_EQ(plugin[0]->getTypeFlags(), 3u);
    EXPECT_EQ(plugin[0]->getPriority(), 4);

    // The plug-in needs a real file, so one is written first. The missing.xyz request below shows
    // that an absent one gives null.
    const std::wstring clip = environment.folder.path().wstring() + L"/clip.xyz";
    PluginEnvironment::write(clip, "x");
    const auto file = service->getInputFile(clip, 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 10);
    EXPECT_EQ(file->width, 4);
    EXPECT_EQ(file->pixelFormat, 88u);
    EXPECT_FALSE(file->hasAudio());
    EXPECT_FALSE(service->getInputFile(environment.folder.path().wstring() + L"/missing.xyz", 1));
    const std::wstring sound = environment.folder.path().wstring() + L"/sound.xyz";
    PluginEnvironment::write(sound, "x");
    // Asked for as audio this time. The values come from the plug-in, so they show that its audio
    // format reaches the service's file object.
    const auto audio = service->getInputFile(sound, 2);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 44100u);
    EXPECT_EQ(audio->channelCount, 2u);
    EXPECT_EQ(audio->formatTag, 1u);
}

} // namespace
