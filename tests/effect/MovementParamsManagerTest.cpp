// Movement presets: naming by file and key, the file's line rules, the
// exact bytes of a saved preset, and what a bad file leaves behind.

#include "effect/MovementParamsManager.h"

#include "platform/MessageBox.h"
#include "system/FileName.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Effect::MovementParamsDefine;
using Effect::MovementParamsManager;
using ::testing::ElementsAre;

// Gives each test a temporary program folder and collects message boxes as text. The sink and the
// variable list are global, so the destructor must reset both: the sink's lambda holds this, and
// would otherwise point at a destroyed fixture.
class MovementPresets : public ::testing::Test {
protected:
    MovementPresets()
    {
        folder.makeFolder("data");
        System::FileName::initializeVariableList(folder.wstr());
        // Answering at once keeps an error from waiting for a user, and the stored text lets tests
        // check the exact message.
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request.text);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    ~MovementPresets() override
    {
        Platform::MessageBox::setSink(nullptr);
        System::FileName::clearVariableList();
    }

    void writeUser(const std::string& name, const std::string& text) { folder.write("data/Default/" + name, text); }
    void writeShipped(const std::string& text) { folder.write("preset.params", text); }
    // Keeps the order of getSortedList(), so tests check the sorting together with the names.
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> result;
        for (const MovementParamsDefine* preset : manager.getSortedList())
            result.push_back(preset->name);
        return result;
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    std::vector<std::string> boxes;
    MovementParamsManager manager;
};

TEST_F(MovementPresets, PresetsAreNamedByFileOrKeyShippedFirst)
{
    writeShipped("a=1,2,3,4\r\nb=5,6,7,8\r\n");
    writeUser("soft.params", "params=0.25,0.1,0.25,0.1\r\n");
    // Two pairs in a user file, so each name is key@file. This file ends its lines with a bare
    // line feed, which must read like the CR LF files.
    writeUser("x.params", "a=1,2,3,4\nb=5,6,7,8\n");
    // One pair: the file's name whatever the key, so equal keys never clash.
    writeUser("y.params", "a=9\n");
    manager.loadMovementParams();
    EXPECT_THAT(names(), ElementsAre(L"a", L"b", L"soft", L"a@x", L"b@x", L"y"));
    ASSERT_NE(manager.find(L"soft"), nullptr);
    EXPECT_THAT(manager.find(L"soft")->params, ElementsAre(0.25, 0.1, 0.25, 0.1));
    EXPECT_THAT(manager.find(L"b@x")->params, ElementsAre(5, 6, 7, 8));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MovementPresets, LineRulesOfTheFile)
{
    // Dropped are lines starting with a semicolon (even ;a=1), blank lines, key=1=2 with its two
    // equals signs, and the line with none. A key with nothing after the equals sign is kept with
    // an empty value.
    folder.write("rules.params",
                 "; comment\r\n;a=1\r\n\r\nkey=1=2\r\nno equals\r\nfirst=1,2\r\nempty=\r\n"
                 "second=3\n\r\n");
    const auto pairs = MovementParamsDefine::loadMovementParamsFile((folder.path() / "rules.params").wstring());
    using Pair = std::pair<std::string, std::string>;
    EXPECT_THAT(pairs, ElementsAre(Pair{"first", "1,2"}, Pair{"empty", ""}, Pair{"second", "3"}));
    EXPECT_TRUE(MovementParamsDefine::loadMovementParamsFile((folder.path() / "none.params").wstring()).empty());

    // With true the key alone is the name, as for the shipped file: empty, not empty@rules.
    manager.registerMovementParams((folder.path() / "rules.params").wstring(), true);
    ASSERT_NE(manager.find(L"empty"), nullptr);
    EXPECT_TRUE(manager.find(L"empty")->params.empty());
}

TEST_F(MovementPresets, SavedPresetIsOneLineWithTrimmedNumbers)
{
    const std::wstring path = L"%Default%/saved.params";
    MovementParamsDefine::saveMovementParamsFile(path, {0.5, 0, 0.5, 1});
    // Binary mode keeps the CR LF pair as it is on disk, so the comparison sees the exact bytes.
    std::ifstream in(folder.path() / "data/Default/saved.params", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "params=0.5,0,0.5,1\r\n");

    // Saving again replaces the whole file; nothing of the four numbers may remain.
    MovementParamsDefine::saveMovementParamsFile(path, {});
    std::ifstream empty(folder.path() / "data/Default/saved.params", std::ios::binary);
    std::stringstream emptyText;
    emptyText << empty.rdbuf();
    EXPECT_EQ(emptyText.str(), "params=\r\n");

    // What is saved reads back as the same curve.
    MovementParamsDefine::saveMovementParamsFile(path, {0.125, -2.5, 1e-3, 100});
    manager.loadMovementParams();
    ASSERT_NE(manager.find(L"saved"), nullptr);
    EXPECT_THAT(manager.find(L"saved")->params, ElementsAre(0.125, -2.5, 0.001, 100));
}

TEST_F(MovementPresets, ValueThatIsNoNumberStopsTheFileAndKeepsEarlierPresets)
{
    writeUser("bad.params", "one=1,2\r\ntwo=1,x\r\nthree=3\r\n");
    writeUser("good.params", "params=1\r\n");
    manager.loadMovementParams();
    // The preset is called one@bad although no second one was registered, so the naming goes by
    // the pairs in the file, not by those that succeed. The error ends bad.params before three,
    // but good.params is still read.
    EXPECT_THAT(names(), ElementsAre(L"one@bad", L"good"));
    ASSERT_EQ(boxes.size(), 1u);
    // The last part is the text of the number error. Standard libraries word it differently, so
    // the expected wording is fixed here.
    const std::string expected = "Failed to register movement params. [" +
                                 (folder.path() / "data/Default/bad.params").string() + "]\n\ninvalid stod argument";
    EXPECT_EQ(boxes.front(), expected);
}

TEST_F(MovementPresets, DuplicateNameKeepsTheFirstAndShowsTheError)
{
    writeShipped("soft=1\r\nother=2\r\n");
    // A single pair is named after its file, so this one becomes soft and meets the shipped soft.
    // The shipped file is read first and therefore wins.
    writeUser("soft.params", "params=9\r\n");
    manager.loadMovementParams();
    EXPECT_THAT(names(), ElementsAre(L"soft", L"other"));
    EXPECT_THAT(manager.find(L"soft")->params, ElementsAre(1));
    EXPECT_THAT(boxes,
                ElementsAre("Failed to register movement params. [soft]\n\nDuplicate params with the same key exist."));
}

TEST_F(MovementPresets, ReloadReplacesThePresetsAndContinuesTheOrder)
{
    writeUser("a.params", "params=1\r\n");
    manager.loadMovementParams();
    // The number is copied because the reload replaces the presets; afterwards the preset is
    // looked up again instead of through an old pointer.
    const std::int32_t first = manager.find(L"a")->order;
    writeUser("b.params", "params=2\r\n");
    manager.loadMovementParams();
    EXPECT_EQ(manager.size(), 2u);
    EXPECT_GT(manager.find(L"a")->order, first);
    EXPECT_THAT(names(), ElementsAre(L"a", L"b"));
}

TEST_F(MovementPresets, LabelListHoldsEachLabelOnceInOrder)
{
    writeShipped("a=1\r\nb=2\r\nc=3\r\nd=4\r\n");
    manager.loadMovementParams();
    manager.find(L"a")->label = L"曲線";
    manager.find(L"c")->label = L"曲線";
    manager.find(L"d")->label = L"other";
    // The preset b has no label and adds no entry, and c repeats the label of a, so four presets
    // give two labels.
    const auto labels = manager.getLabelList();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(std::wstring(labels[0]), L"曲線");
    EXPECT_EQ(std::wstring(labels[1]), L"other");
}

} // namespace
