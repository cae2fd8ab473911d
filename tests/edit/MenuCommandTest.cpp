// The edit commands the registry's menu definitions run while the edit
// service exists: a definition creates its object at a layer and frame, and
// puts a new effect into an object's chain after a reference effect, in
// place of it when replacing; each one undo step.

#include "edit/EditCommand.h"
#include "undo/UndoFixture.h"

#include "support/LogCapture.h"
#include "system/StringHelper.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace UndoTest {
namespace {

using ::testing::ElementsAre;

class MenuCommands : public UndoFixture {
protected:
    std::vector<std::string> commandLines()
    {
        std::vector<std::string> result;
        for (const auto& line : log.lines())
            if (line.function.rfind("Edit::EditCommand::", 0) == 0)
                result.push_back(line.message);
        return result;
    }
    static std::vector<std::wstring> namesOf(const Edit::Object& object)
    {
        std::vector<std::wstring> names;
        for (const auto& effect : object.effects)
            names.emplace_back(effect->name);
        return names;
    }
    Effect::EffectMenuDefine& define(const wchar_t* name) { return registry.registry.findEffect(name); }

    TestSupport::LogCapture log;
};

TEST_F(MenuCommands, ADefinitionCreatesItsObjectAtTheLayerAndFrame)
{
    define(ModelTest::kVideoInput).createObject(2, 50);
    const auto objects = scene().getLayerObjects(2);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->start, 50);
    EXPECT_EQ(namesOf(*objects[0]), (std::vector<std::wstring>{ModelTest::kVideoInput, ModelTest::kVideoOutput}));
    EXPECT_THAT(commandLines(), ElementsAre(std::string("create object [") +
                                            System::toUtf8String(ModelTest::kVideoInput) + "] layer=2 frame=50"));
}

TEST_F(MenuCommands, SetEffectInsertsAfterTheReferenceReplacesItAndUndoesInOneStep)
{
    const auto object = createObject(1, 10, 99);
    const std::size_t steps = scene().undoHistory.groups.size();

    // No reference: a filter goes to the end of the chain.
    define(ModelTest::kVideoFilter).setEffect(object, nullptr, false);
    ASSERT_EQ(object->effects.size(), 3u);
    const auto filter = object->effects[2];
    // In the place of the reference.
    define(ModelTest::kBothFilter).setEffect(object, filter, true);
    ASSERT_EQ(object->effects.size(), 3u);
    const auto both = object->effects[2];
    // Right after the reference (the output), before the other filter.
    define(ModelTest::kVideoFilter).setEffect(object, object->effects[1], false);
    EXPECT_EQ(namesOf(*object), (std::vector<std::wstring>{ModelTest::kVideoInput, ModelTest::kVideoOutput,
                                                           ModelTest::kVideoFilter, ModelTest::kBothFilter}));
    EXPECT_THAT(commandLines(),
                ElementsAre("set effect [" + System::toUtf8String(ModelTest::kVideoFilter) + "] layer=1 frame=10",
                            "set effect [" + System::toUtf8String(ModelTest::kBothFilter) + "] layer=1 frame=10",
                            "set effect [" + System::toUtf8String(ModelTest::kVideoFilter) + "] layer=1 frame=10"));
    EXPECT_EQ(scene().undoHistory.groups.size(), steps + 3);

    undo.undo();
    EXPECT_EQ(namesOf(*object),
              (std::vector<std::wstring>{ModelTest::kVideoInput, ModelTest::kVideoOutput, ModelTest::kBothFilter}));
    EXPECT_EQ(object->effects[2], both);
}

TEST_F(MenuCommands, AnInputOfOtherMediaDropsTheFiltersThatNoLongerFit)
{
    const auto object = createObject(0, 0, 30);
    define(ModelTest::kVideoFilter).setEffect(object, nullptr, false);
    define(ModelTest::kBothFilter).setEffect(object, nullptr, false);
    define(ModelTest::kAudioInput).setEffect(object, nullptr, false);
    EXPECT_EQ(namesOf(*object),
              (std::vector<std::wstring>{ModelTest::kAudioInput, ModelTest::kAudioOutput, ModelTest::kBothFilter}));
}

} // namespace
} // namespace UndoTest
