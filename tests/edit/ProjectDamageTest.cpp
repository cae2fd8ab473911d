// Project files damaged after they were written: cut short at any byte, or
// holding bytes that are no UTF-8. Opened through the edit service as the
// File menu opens them, each either loads whole or says, before the user can
// save, that the file named in the box failed to load; files in the forms
// the writer and the reader share load without a word.

#include "LifeCycleFixture.h"

#include "edit/EffectManager.h"

#include <gmock/gmock.h>

#include <fstream>
#include <set>

namespace LifeCycleTest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kDamagedBox = "プロジェクトの読み込みに失敗しました\n\n";

void setItem(Effect::EffectBase& effect, const wchar_t* item, const std::string& text)
{
    Effect::EffectItem* found = effect.findItem(item);
    ASSERT_NE(found, nullptr);
    found->fromString(text);
}

Edit::Scene::ObjectPointer makeObject(Edit::Scene& scene, const wchar_t* input, const wchar_t* output,
                                      std::int32_t layer, std::int32_t start, std::int32_t end)
{
    Edit::Scene::ObjectPointer object = scene.createObjectByEffect(input, layer, start, end);
    if (output != nullptr)
        Edit::EffectManager::addEffectByName(*object, output, nullptr);
    for (const auto& effect : object->effects)
        Edit::EffectManager::resizeSectionValue(*effect, object->getSectionCount() + 1);
    return object;
}

// Three scenes with texts in Japanese (and a character beyond the BMP),
// figures moving over a section point, a group, named and locked layers and
// a file item.
void writeRichProject(const std::filesystem::path& file)
{
    Edit::Project project;
    project.path = file.wstring();
    project.currentSceneId = 1;

    Edit::Scene& root = *project.getOrCreateScene(0);
    root.setFrameSize(320, 180);
    auto text = makeObject(root, L"テキスト", L"標準描画", 0, 0, 59);
    setItem(*text->effects[0], L"テキスト", "日本語の字幕「切断テスト」🎬 ですね");
    auto circle = makeObject(root, L"図形", L"標準描画", 1, 0, 59);
    setItem(*circle->effects[0], L"図形の種類", "円");
    setItem(*circle->effects[0], L"サイズ", "48");
    circle->addSection(30, nullptr);
    for (const auto& effect : circle->effects)
        Edit::EffectManager::resizeSectionValue(*effect, circle->getSectionCount() + 1);
    setItem(*circle->effects[1], L"X", "-100,0,100,直線移動,0");
    auto first = makeObject(root, ModelTest::kVideoInput, nullptr, 2, 10, 40);
    auto second = makeObject(root, ModelTest::kAudioInput, nullptr, 3, 10, 40);
    const auto group = std::make_shared<Edit::Group>();
    first->joinGroup(group);
    second->joinGroup(group);
    auto image = makeObject(root, kFileInput, nullptr, 4, 0, 29);
    dynamic_cast<FileInput&>(*image->effects[0]).file.setFilePath(L"/素材/背景画像.png");
    root.getLayerSlot(5).layer->name = L"背景レイヤー";
    root.getLayerSlot(5).layer->lock = 1;
    root.rebuildLayers();

    Edit::Scene& second_scene = *project.getOrCreateScene(1);
    second_scene.setName(L"二番目のシーン");
    second_scene.setFrameSize(640, 360);
    auto title = makeObject(second_scene, L"テキスト", L"標準描画", 0, 0, 89);
    setItem(*title->effects[0], L"テキスト", "タイトル：終わり");
    makeObject(second_scene, L"図形", L"標準描画", 1, 5, 50);
    second_scene.rebuildLayers();

    Edit::Scene& third = *project.getOrCreateScene(2);
    third.setName(L"三");
    makeObject(third, ModelTest::kVideoInput, nullptr, 0, 0, 9);
    third.rebuildLayers();

    project.saveIniFile(file.wstring());
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class ProjectDamage : public LifeCycleFixture {
protected:
    ProjectDamage()
    {
        edit->setSaveFileDialog([this](const std::wstring& initial, std::wstring&) {
            saveDialogs.push_back(initial);
            return false;
        });
    }

    // Opens file as the File menu does and tells what the user saw before
    // control came back: the boxes shown while opening. opened: whether the
    // file was opened (not refused as no project at all).
    std::vector<std::string> open(const std::filesystem::path& file, bool* opened = nullptr)
    {
        boxes.clear();
        edit->getProjectHistory().clear();
        const bool loaded = edit->loadProject(wide(file), false, true);
        if (opened != nullptr)
            *opened = loaded;
        else
            EXPECT_TRUE(loaded);
        std::vector<std::string> shown = boxTexts();
        // Errors posted for later are looked at, so none reaches the next
        // open.
        showPostedErrors();
        return shown;
    }

    // What the project in the editor writes, read back.
    std::string savedBytes()
    {
        const auto copy = at("copy.vop2");
        EXPECT_TRUE(edit->saveProject(wide(copy), true));
        return readBytes(copy);
    }

    std::vector<std::wstring> saveDialogs;
};

TEST_F(ProjectDamage, FilesInTheFormsTheReaderTakesLoadWholeWithoutAWord)
{
    const auto original = at("work/rich.vop2");
    std::filesystem::create_directories(original.parent_path());
    writeRichProject(original);
    const std::string bytes = readBytes(original);
    std::string lineFeeds;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            lineFeeds += bytes[i];
    const struct {
        const char* what;
        std::string bytes;
    } forms[] = {
        {"as the writer made it", bytes},
        {"with bare line feeds", lineFeeds},
        {"behind a byte-order mark", "\xEF\xBB\xBF" + bytes},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        writeBytes(original, form.bytes);
        EXPECT_THAT(open(original), IsEmpty());
        EXPECT_THAT(boxTexts(), IsEmpty());
        EXPECT_EQ(edit->getProject().path, wide(original));
        EXPECT_EQ(edit->getProject().getSceneCount(), 3u);
        EXPECT_EQ(edit->getCurrentSceneId(), 1);
        EXPECT_EQ(savedBytes(), bytes);
    }
    EXPECT_EQ(edit->getProjectHistory().size(), 1u);
}

// Every cut that ends inside a line (inside a key, a value, a header, a
// character of several bytes, or between CR and LF) is told before control
// comes back, in the box that names the file; the fragment has no path, so
// Save asks for a name and the file stays as it is, and it joins no recent
// files. A cut right behind a line's end leaves a file in the writer's own
// form: it cannot be told from a shorter project and is read as one.
TEST_F(ProjectDamage, EveryCutInsideALineIsToldNamingTheFileAndSaveAsksForAName)
{
    const auto original = at("work/rich.vop2");
    std::filesystem::create_directories(original.parent_path());
    writeRichProject(original);
    const std::string bytes = readBytes(original);
    ASSERT_GT(bytes.size(), 1200u);

    // Offsets: every line end and the bytes around it, every byte of every
    // character of several bytes, and every seventh byte besides.
    std::set<std::size_t> cuts;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool nearLineEnd = bytes[i] == '\r' || bytes[i] == '\n' || bytes[i - 1] == '\n';
        if (nearLineEnd || byte >= 0x80 || i % 7 == 0)
            cuts.insert(i);
    }
    cuts.insert(1200);
    const auto cut = at("work/cut.vop2");
    std::size_t told = 0;
    std::size_t refused = 0;
    std::size_t atLineEnds = 0;
    for (const std::size_t length : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        const std::string part = bytes.substr(0, length);
        writeBytes(cut, part);
        bool opened = false;
        const std::vector<std::string> shown = open(cut, &opened);
        if (part.back() == '\n') {
            // The writer's form: the file is taken for what it says.
            ++atLineEnds;
            for (const std::string& box : shown)
                EXPECT_NE(box, kDamagedBox + cut.string());
            continue;
        }
        ++told;
        ASSERT_THAT(shown, ElementsAre(kDamagedBox + cut.string()));
        if (!opened) {
            // Cut before any section it could be taken for a project by:
            // refused whole, with the same box.
            ++refused;
            continue;
        }
        // Objects that failed are still reported after it, as for any file.
        for (std::size_t i = 1; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i].text, "一部のオブジェクトの読み込みに失敗しました");
        EXPECT_EQ(edit->getProject().path, L"");
        EXPECT_EQ(edit->getProjectHistory().size(), 0u);
        saveDialogs.clear();
        EXPECT_FALSE(edit->saveProjectOverwrite());
        EXPECT_THAT(saveDialogs, ElementsAre(L""));
        EXPECT_EQ(readBytes(cut), part);
    }
    EXPECT_GT(told, 1000u);
    EXPECT_LT(refused, 10u);
    EXPECT_GT(atLineEnds, 100u);

    // The whole file again: it loads whole, under its own name.
    EXPECT_THAT(open(original), IsEmpty());
    EXPECT_EQ(savedBytes(), bytes);
}

TEST_F(ProjectDamage, BytesThatAreNoUtf8AreToldNamingTheFile)
{
    const auto original = at("work/rich.vop2");
    std::filesystem::create_directories(original.parent_path());
    writeRichProject(original);
    const std::string bytes = readBytes(original);
    // Inside the Japanese text, in a scene name and in a line of its own.
    const std::size_t inText = bytes.find("字幕");
    const std::size_t inName = bytes.find("二番目");
    ASSERT_NE(inText, std::string::npos);
    ASSERT_NE(inName, std::string::npos);
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"a byte of a character overwritten", bytes.substr(0, inText + 1) + "\xFF" + bytes.substr(inText + 2)},
        {"a character's last byte lost", bytes.substr(0, inName + 2) + bytes.substr(inName + 3)},
        {"a stray line",
         bytes.substr(0, bytes.find("[scene.1]")) + "\xC0\xAF\r\n" + bytes.substr(bytes.find("[scene.1]"))},
    };
    const auto file = at("work/bad.vop2");
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.bytes);
        const std::vector<std::string> shown = open(file);
        EXPECT_THAT(shown, ElementsAre(kDamagedBox + file.string()));
        EXPECT_EQ(edit->getProject().path, L"");
        EXPECT_EQ(readBytes(file), c.bytes);
    }
    EXPECT_EQ(edit->getProjectHistory().size(), 0u);
    // The logged reason names the line.
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.function == "Edit::EditService::loadProject" &&
                  line.message.find("project file damaged (text not UTF-8 at line ") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace
} // namespace LifeCycleTest
