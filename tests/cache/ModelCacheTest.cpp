// The model cache: one entry per file and coordinate option, 32 bytes per
// vertex counted, failed loads not stored. Loading builds the groups' GPU
// samplers, so the suite makes the GPU services.
#include "cache/ModelCache.h"

#include "media/ModelBuffer.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class ModelCacheTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gpu_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete gpu_;
        gpu_ = nullptr;
    }

    std::wstring writeObj(const char* name, const char* text)
    {
        const auto path = folder.path() / name;
        std::ofstream(path) << text;
        return path.wstring();
    }

    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
    TestSupport::LogCapture log;
    Cache::ModelCache cache;
    static inline TestSupport::GpuServices* gpu_ = nullptr;
};

TEST_F(ModelCacheTest, OneFileLoadsOnceWithAndOnceWithoutTheCoordinateOption)
{
    const std::wstring path =
        writeObj("quad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 2\nv 1 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 2//1 4//1 3//1\n");
    auto plain = cache.getModel(path);
    ASSERT_TRUE(plain);
    auto adjusted = cache.getModel(L"*" + path);
    ASSERT_TRUE(adjusted);
    EXPECT_NE(plain, adjusted);
    // Stored: the same buffers come back without another load.
    EXPECT_EQ(cache.getModel(path), plain);
    EXPECT_EQ(cache.getStore().find({L"*" + path, 0}), adjusted);
    // Two triangles, six vertices of 32 bytes each, per entry.
    EXPECT_EQ(Cache::ModelCache::getModelSize(*plain), 6u * 32u);
    EXPECT_EQ(cache.getStore().getStoredSize(), 2u * 6u * 32u);
    // The option mirrors the model in depth.
    ASSERT_FALSE(plain->groups.empty());
    ASSERT_FALSE(adjusted->groups.empty());
    EXPECT_NE(plain->groups[0].vertices[2].z, adjusted->groups[0].vertices[2].z);
}

TEST_F(ModelCacheTest, AFailedLoadStoresNothingAndTheNextGetTriesAgain)
{
    const std::wstring path = (folder.path() / "late.obj").wstring();
    EXPECT_FALSE(cache.getModel(path));
    EXPECT_FALSE(cache.getStore().find({path, 0}));
    EXPECT_EQ(cache.getStore().getStoredSize(), 0u);
    writeObj("late.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    auto model = cache.getModel(path);
    ASSERT_TRUE(model);
    EXPECT_EQ(cache.getStore().getStoredSize(), 3u * 32u);

    // Preloading queues the load; a get then finds it.
    const std::wstring other = writeObj("other.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    cache.preloadModel(other);
    EXPECT_TRUE(cache.getModel(other));
}

} // namespace
