/*
 * Checks how a text key, an asterisk followed by a scene id, leads to a scene pointer. The edit
 * service is never passed to the lookup, so it must find the current one itself; the last test
 * therefore runs without the fixture and gets null for a key that resolves in the others.
 */
#include "cache/SceneKey.h"
#include "edit/EditService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An edit service whose project holds scenes 1, 5 and -2.
class SceneKeyLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The raw pointer is taken before the move empties the local shared_ptr. The order here
        // fixes the indices used below: scenes[2] is the scene with id -2.
        for (const int id : {1, 5, -2}) {
            auto scene = std::make_shared<Edit::Scene>(id);
            scenes.push_back(scene.get());
            service.getProject().addScene(std::move(scene));
        }
    }

    Edit::EditService service;
    std::vector<Edit::Scene*> scenes;
};

TEST_F(SceneKeyLookup, ResolvesTheIdentifierAfterTheAsterisk)
{
    EXPECT_EQ(Cache::findSceneByKey(L"*1"), scenes[0]);
    EXPECT_EQ(Cache::findSceneByKey(L"*5"), scenes[1]);
    EXPECT_EQ(Cache::findSceneByKey(L"*-2"), scenes[2]);
    // Reading stops at the first non-digit.
    EXPECT_EQ(Cache::findSceneByKey(L"*5x"), scenes[1]);
    EXPECT_EQ(Cache::findSceneByKey(L"*05"), scenes[1]);
}

TEST_F(SceneKeyLookup, TakesNoShareOfTheScene)
{
    const auto shared = service.getProject().getScene(5);
    const long before = shared.use_count();
    Edit::Scene* scene = Cache::findSceneByKey(L"*5");
    EXPECT_EQ(scene, shared.get());
    EXPECT_EQ(shared.use_count(), before);
}

TEST_F(SceneKeyLookup, ZeroMissingOrUnreadableIdentifiersGiveNull)
{
    // 7 is well formed but names no scene, 99999999999 does not fit in 32 bits, and the space in
    // the last key is not skipped.
    for (const wchar_t* key : {L"*0", L"*", L"*abc", L"*7", L"", L"*99999999999", L"*-", L"* 1"}) {
        EXPECT_EQ(Cache::findSceneByKey(key), nullptr) << std::wstring(key).size();
    }
}

TEST(SceneKey, NoEditServiceGivesNull)
{
    ASSERT_EQ(Edit::EditService::current(), nullptr);
    EXPECT_EQ(Cache::findSceneByKey(L"*1"), nullptr);
}

} // namespace
