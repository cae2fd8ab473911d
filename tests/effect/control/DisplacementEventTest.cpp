// ディスプレイスメントマップ's item event: a change of 変形方法 raises the
// setting window's four rebuild flags and is never reported as handled.

#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/filter/DisplacementFilter.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"

#include "effect/control/ControlFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixture holds what a test's services are built on. Members exist before the test body runs
// and are destroyed after it, so metrics outlives the SettingService constructed with it.
class DisplacementEventTest : public ControlTest::ControlFixture {
protected:
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
};

TEST_F(DisplacementEventTest, MethodChangeRaisesTheRebuildFlagsAndIsNotHandled)
{
    auto settings = std::make_unique<Setting::SettingService>(metrics);
    auto edit = std::make_unique<Edit::EditService>();
    auto effect = makeFilter<Effect::DisplacementFilter>();
    EXPECT_TRUE(effect->method.notifyChange);
    {
        // Each event gets its own UpdateSection in its own block, closed before the next opens,
        // because the second half expects no flag at all.
        Edit::UpdateSection scope(*edit);
        Effect::ItemEvent event;
        event.type = 1;
        event.scope = &scope;
        EXPECT_FALSE(effect->itemEvent(event));
        // The loop visits every index below kFlagCount, so an extra flag fails as surely as a
        // missing one.
        for (std::size_t flag = 0; flag < Edit::UpdateSection::kFlagCount; ++flag)
            EXPECT_EQ(scope.getFlag(flag), flag == 1 || flag == 4 || flag == 5 || flag == 6) << flag;
    }
    {
        Edit::UpdateSection scope(*edit);
        Effect::ItemEvent event;
        event.type = 2;
        event.scope = &scope;
        EXPECT_FALSE(effect->itemEvent(event));
        for (std::size_t flag = 0; flag < Edit::UpdateSection::kFlagCount; ++flag)
            EXPECT_FALSE(scope.getFlag(flag)) << flag;
    }
    // Explicit resets end edit, then settings, while effect is still alive; plain scope exit would
    // destroy effect first.
    edit.reset();
    settings.reset();
}

} // namespace
