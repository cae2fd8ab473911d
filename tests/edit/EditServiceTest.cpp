#include "edit/EditService.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

TEST(EditService, IsReachableOnlyWhileItExists)
{
    EXPECT_EQ(Edit::EditService::current(), nullptr);
    {
        Edit::EditService service;
        EXPECT_EQ(Edit::EditService::current(), &service);
    }
    EXPECT_EQ(Edit::EditService::current(), nullptr);
}

TEST(EditService, SecondServiceIsRefusedAndLeavesTheFirstReachable)
{
    System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    Edit::EditService first;
    EXPECT_THROW(Edit::EditService second, std::runtime_error);
    EXPECT_EQ(Edit::EditService::current(), &first);
    System::Log::setHandler(nullptr);
}

TEST(EditProject, FindsScenesByIdentifier)
{
    Edit::Project project;
    EXPECT_EQ(project.getScene(0), nullptr);
    auto scene = std::make_shared<Edit::Scene>(3);
    EXPECT_TRUE(project.addScene(scene));
    EXPECT_EQ(project.getScene(3), scene);
    EXPECT_EQ(project.getScene(4), nullptr);
    // An identifier that is taken, or no scene at all, adds nothing.
    EXPECT_FALSE(project.addScene(std::make_shared<Edit::Scene>(3)));
    EXPECT_FALSE(project.addScene(nullptr));
    EXPECT_EQ(project.getScene(3), scene);
    EXPECT_EQ(project.getSceneCount(), 1u);
}

TEST(EditScene, NewSceneIsFullHd)
{
    const Edit::Scene scene(7);
    EXPECT_EQ(scene.getId(), 7);
    EXPECT_EQ(scene.getFrameWidth(), 1920);
    EXPECT_EQ(scene.getFrameHeight(), 1080);
}

} // namespace
