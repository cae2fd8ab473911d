// The running editor's effect host: installed while it exists, error texts
// shown as they are (a percent sign in a file name is no format), the
// setting window's refresh passed on, and no media without an input
// service.

#include "main/ProgramEffectHost.h"

#include "edit/UpdateSection.h"
#include "platform/MessageBox.h"

#include "event/MainLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramEffectHost, InstallsItselfAndShowsErrorTextsAsTheyAre)
{
    std::vector<std::string> shown;
    Platform::MessageBox::setSink([&](const Platform::MessageBox::Request& request) {
        shown.push_back(request.text);
        return Platform::MessageBox::kAnswerOk;
    });
    {
        Main::ProgramEffectHost host(nullptr);
        EXPECT_EQ(Effect::EffectHost::current(), &host);
        Effect::EffectHost::current()->showError(L"C:\\100%s\\%d%n.png");
        // Nothing to stop, no setting window, no input service: no harm.
        host.stopPlayer(false);
        EXPECT_FALSE(host.getMediaFile(L"/nowhere/movie.mp4"));
    }
    EXPECT_EQ(Effect::EffectHost::current(), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "C:\\100%s\\%d%n.png");
    MainLoopTest::installUnexpectedBoxSink();
}

} // namespace
