// Every reader of a file that a project, a setting or the user names, given
// a name that stands for no file of data (a link to /dev/zero or /dev/urandom,
// a FIFO, a folder) or a file far beyond what the reader takes whole: each
// returns at once without growing the memory, and fails as it fails for a
// missing file.

#include "effect/MovementParamsDefine.h"
#include "effect/PaletteDefine.h"
#include "effect/ScriptFileParser.h"
#include "media/ImageService.h"
#include "media/ModelBuffer.h"
#include "media/SvgDocument.h"
#include "platform/SoundFile.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputService.h"
#include "setting/SettingService.h"
#include "system/File.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/NamedFileKinds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using TestSupport::NamedFileKind;

// One reader, by the entry point its callers use.
struct Reader {
    std::string name;
    // The file name it is given: the extension chooses the reader.
    std::string fileName;
    // Reads the file at path; what came of it, in words.
    std::function<std::string(const std::filesystem::path&)> read;
    // What it must come to for a name that is no file of data, when that
    // is not what a missing file comes to.
    std::optional<std::string> refused = std::nullopt;
};

// The ERROR and WARN lines of a reading, each up to its first " [" or
// "\n\n[" (which start the system's reason, the note and the path), sorted:
// the failures it logged and where, whatever the file was.
std::string failuresLogged(const TestSupport::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const TestSupport::LogCapture::Line& line : log.lines()) {
        if (line.type != &System::Log::Type::error && line.type != &System::Log::Type::warning)
            continue;
        const std::string& text = line.message;
        lines.push_back(text.substr(0, std::min(text.find(" ["), text.find("\n\n["))));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string joined;
    for (const std::string& line : lines)
        joined += " | " + line;
    return joined;
}

class NotRegularFile : public ::testing::Test {
protected:
    std::vector<Reader> readers()
    {
        auto opened = [this](const std::filesystem::path& path, std::int32_t kind) {
            return input.getInputFile(path.wstring(), kind) ? std::string("opened") : std::string("not opened");
        };
        return {
            {"image reader (PNG)", "picture.png", [=](const std::filesystem::path& path) { return opened(path, 1); }},
            {"image readers (BMP)", "picture.bmp", [=](const std::filesystem::path& path) { return opened(path, 1); }},
            {"movie reader (AVI)", "movie.avi", [=](const std::filesystem::path& path) { return opened(path, 1); }},
            {"sound reader (WAV)", "sound.wav", [=](const std::filesystem::path& path) { return opened(path, 2); }},
            {"SVG document", "figure.svg",
             [](const std::filesystem::path& path) {
                 return Media::SvgDocument::isLoadable(path.wstring()) ? std::string("loaded")
                                                                       : std::string("not loaded");
             }},
            {"model file (OBJ)", "model.obj",
             [](const std::filesystem::path& path) {
                 return Media::ModelBuffer::loadFromFile(path.wstring(), false) ? std::string("loaded")
                                                                                : std::string("not loaded");
             }},
            {"material library of a model", "materials.mtl",
             [](const std::filesystem::path& path) {
                 // A model beside it that names it.
                 const std::filesystem::path model = path.parent_path() / "uses-library.obj";
                 std::filesystem::create_directories(model.parent_path());
                 std::ofstream(model, std::ios::binary)
                     << "mtllib " << path.filename().string() << "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n"
                     << "f 1//1 2//1 3//1\n";
                 return Media::ModelBuffer::loadFromFile(model.wstring(), false) ? std::string("loaded")
                                                                                 : std::string("not loaded");
             }},
            {"ini file", "settings.ini",
             [](const std::filesystem::path& path) {
                 System::IniFile ini;
                 const bool read = ini.loadFile(path.wstring());
                 return std::string(read ? "read" : "not read") + ", " + std::to_string(ini.getSections().size()) +
                        " sections";
             },
             // A file that exists and cannot be read, as a folder always was:
             // false, and nothing loaded.
             std::string("not read, 0 sections")},
            {"palette file", "colours.palette",
             [](const std::filesystem::path& path) {
                 return std::to_string(Effect::PaletteDefine::loadPaletteFile(path.wstring()).size()) + " entries";
             }},
            {"movement preset file", "curves.params",
             [](const std::filesystem::path& path) {
                 return std::to_string(Effect::MovementParamsDefine::loadMovementParamsFile(path.wstring()).size()) +
                        " pairs";
             }},
            {"text file", "words.txt",
             [](const std::filesystem::path& path) {
                 std::wstring text;
                 return System::File::read(path.wstring().c_str(), text) ? std::string("read")
                                                                         : std::string("not read");
             }},
            {"script file", "moves.anm2",
             [](const std::filesystem::path& path) {
                 return std::to_string(Effect::ScriptFileParser::loadScriptFile(path.wstring(), false, false).size()) +
                        " scripts";
             },
             // Not missing, so the warning gives the open's failure.
             std::string("0 scripts | CreateFileW() failed in System::File::open() | failed to open file. in "
                         "System::File::open() | script file load faild.\nfailed to open file.")},
            {"sound that ends an export", "done.wav",
             [](const std::filesystem::path& path) {
                 std::string error;
                 return Platform::SoundFile::play(path.string(), error) ? std::string("played")
                                                                        : std::string("not played");
             }},
        };
    }

    // What reading path came to, with the failures it logged.
    std::string outcome(const Reader& reader, const std::filesystem::path& path)
    {
        TestSupport::LogCapture log;
        std::string result;
        TestSupport::expectReturnsPromptlyInLittleMemory(reader.name + " given " + path.string(),
                                                         [&] { result = reader.read(path); });
        return result + failuresLogged(log);
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings{metrics};
    Media::ImageService images;
    Plugin::InputService input;
    TestSupport::TempFolder folder;
};

TEST_F(NotRegularFile, EveryReaderFailsAtOnceAsForAMissingFile)
{
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::filesystem::path base = folder.path() / reader.fileName;
        const std::string missing = outcome(reader, base / "missing" / reader.fileName);
        for (const NamedFileKind& kind : TestSupport::makeNotRegularFiles(base, reader.fileName)) {
            SCOPED_TRACE(kind.kind);
            EXPECT_EQ(outcome(reader, kind.path), reader.refused.value_or(missing));
        }
    }
}

// Files read whole are refused beyond a size of their kind before they are
// read; the readers that read in pieces only look at what they need.
TEST_F(NotRegularFile, AFileFarBeyondWhatIsReadWholeFailsAtOnceInLittleMemory)
{
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::filesystem::path base = folder.path() / reader.fileName;
        const NamedFileKind large = TestSupport::makeOversizedFile(base, reader.fileName, (1ull << 30) + 1);
        TestSupport::LogCapture log;
        std::string result;
        TestSupport::expectReturnsPromptlyInLittleMemory(reader.name + " given " + large.kind,
                                                         [&] { result = reader.read(large.path); });
        EXPECT_TRUE(result.rfind("not ", 0) == 0 || result.rfind("0 ", 0) == 0) << result;
    }
}

} // namespace
