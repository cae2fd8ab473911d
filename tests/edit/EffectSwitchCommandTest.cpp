// The edit commands behind an effect panel's title row: the enable and lock
// switches of one effect, the object's clipping and camera-target flags,
// and removing one effect; each one undo step with its log line and the
// refreshes its kind of change needs.

#include "edit/EditCommand.h"
#include "edit/EffectManager.h"
#include "undo/UndoFixture.h"

#include "support/LogCapture.h"
#include "system/StringHelper.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace UndoTest {
namespace {

using Edit::EditCommand;
using ::testing::ElementsAre;

class EffectSwitchCommands : public UndoFixture {
protected:
    // A video object on layer 2 from 10 to 49 with two filters.
    std::shared_ptr<Edit::Object> objectWithFilters()
    {
        auto object = createObject(2, 10, 49);
        Edit::UpdateSection scope(edit);
        Edit::EffectManager::addEffectByName(*object, ModelTest::kVideoFilter, nullptr);
        Edit::EffectManager::addEffectByName(*object, ModelTest::kAnyFilter, nullptr);
        return object;
    }
    std::vector<std::string> commandLines()
    {
        std::vector<std::string> result;
        for (const auto& line : log.lines())
            if (line.function.rfind("Edit::EditCommand::", 0) == 0)
                result.push_back(line.message);
        return result;
    }
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }
    // The setting-window refreshes recorded since the last call.
    std::vector<std::string> takeRefreshes()
    {
        std::vector<std::string> result;
        for (const std::string& call : host.calls)
            if (call.rfind("refreshSettingWindow", 0) == 0)
                result.push_back(call);
        host.calls.clear();
        return result;
    }

    TestSupport::LogCapture log;
};

TEST_F(EffectSwitchCommands, ClippingAndCameraExcludeEachOtherOneStepEach)
{
    auto object = objectWithFilters();
    ASSERT_EQ(object->camera, 1);
    ASSERT_EQ(object->clipping, 0);
    std::vector<std::shared_ptr<Edit::Object>> changed;
    hub.add<Event::EventService::ObjectsChanged>(
        [&changed](const std::shared_ptr<Edit::Object>& seen) { changed.push_back(seen); });
    const std::size_t before = undoSteps();
    host.calls.clear();

    EditCommand::setEnableClippingObject(object, true);
    EXPECT_EQ(object->clipping, 1);
    EXPECT_EQ(object->camera, 0);
    EditCommand::setEnableCameraObject(object, true);
    EXPECT_EQ(object->camera, 1);
    EXPECT_EQ(object->clipping, 0);
    EditCommand::setEnableCameraObject(object, false);
    EXPECT_EQ(object->camera, 0);
    EXPECT_EQ(object->clipping, 0);
    EXPECT_EQ(undoSteps(), before + 3);
    EXPECT_THAT(commandLines(), ElementsAre("set enable clipping layer=2 frame=10 enable=1",
                                            "set enable camera layer=2 frame=10 enable=1",
                                            "set enable camera layer=2 frame=10 enable=0"));
    // The panels are rebuilt (their buttons show the flags) and the
    // object-changed list hears of the object each time.
    EXPECT_THAT(takeRefreshes(),
                ElementsAre("refreshSettingWindow 100", "refreshSettingWindow 100", "refreshSettingWindow 100"));
    EXPECT_THAT(changed, ElementsAre(object, object, object));

    undo.undo();
    undo.undo();
    EXPECT_EQ(object->clipping, 1);
    EXPECT_EQ(object->camera, 0);
    undo.undo();
    EXPECT_EQ(object->clipping, 0);
    EXPECT_EQ(object->camera, 1);
}

TEST_F(EffectSwitchCommands, EnableStoresTheInverseAsDisableAndUndoTakesItBack)
{
    auto object = objectWithFilters();
    const auto filter = object->effects[2];
    const std::size_t before = undoSteps();
    host.calls.clear();
    EditCommand::setEnableEffect(object, filter, false);
    EXPECT_TRUE(filter->disable);
    EXPECT_EQ(undoSteps(), before + 1);
    EditCommand::setEnableEffect(object, filter, true);
    EXPECT_FALSE(filter->disable);
    const std::string name = System::toUtf8String(ModelTest::kVideoFilter);
    EXPECT_THAT(commandLines(), ElementsAre("set enable effect [" + name + "] layer=2 frame=10 enable=0",
                                            "set enable effect [" + name + "] layer=2 frame=10 enable=1"));
    // Values only: the panels stay.
    EXPECT_THAT(takeRefreshes(), ElementsAre("refreshSettingWindow 001", "refreshSettingWindow 001"));
    undo.undo();
    EXPECT_TRUE(filter->disable);
    undo.undo();
    EXPECT_FALSE(filter->disable);
    EXPECT_EQ(undoSteps(), before + 2);
}

TEST_F(EffectSwitchCommands, LockingTheInputLocksItsOutputAFilterLocksAlone)
{
    auto object = objectWithFilters();
    const auto& chain = object->effects;
    const std::size_t before = undoSteps();
    EditCommand::setLockEffect(object, chain[0], true);
    EXPECT_TRUE(chain[0]->lock);
    EXPECT_TRUE(chain[1]->lock);
    EXPECT_FALSE(chain[2]->lock);
    EditCommand::setLockEffect(object, chain[3], true);
    EXPECT_TRUE(chain[3]->lock);
    EXPECT_FALSE(chain[2]->lock);
    EXPECT_EQ(undoSteps(), before + 2);
    const std::string input = System::toUtf8String(ModelTest::kVideoInput);
    EXPECT_EQ(commandLines().front(), "set lock effect [" + input + "] layer=2 frame=10 lock=1");

    undo.undo();
    undo.undo();
    EXPECT_FALSE(chain[0]->lock);
    EXPECT_FALSE(chain[1]->lock);
    EXPECT_FALSE(chain[3]->lock);
}

TEST_F(EffectSwitchCommands, RemoveTakesOneFilterOutAndUndoPutsItBackInPlace)
{
    auto object = objectWithFilters();
    const auto chain = object->effects;
    const std::size_t before = undoSteps();
    host.calls.clear();
    EditCommand::removeEffect(object, chain[2]);
    EXPECT_THAT(object->effects, ElementsAre(chain[0], chain[1], chain[3]));
    EXPECT_EQ(undoSteps(), before + 1);
    const std::string name = System::toUtf8String(ModelTest::kVideoFilter);
    EXPECT_THAT(commandLines(), ElementsAre("remove effect [" + name + "] layer=2 frame=10"));
    EXPECT_THAT(takeRefreshes(), ElementsAre("refreshSettingWindow 100"));
    undo.undo();
    EXPECT_THAT(object->effects, ElementsAre(chain[0], chain[1], chain[2], chain[3]));

    // The input never goes this way; the command leaves no step for it.
    EditCommand::removeEffect(object, chain[0]);
    EXPECT_EQ(object->effects.size(), 4u);
    EXPECT_EQ(undoSteps(), before + 1);
}

} // namespace
} // namespace UndoTest
