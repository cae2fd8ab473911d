// The per-request cache of named temporary images: least recently used out
// first, limited by the recorded sizes.
#include "render/ResourceCache.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

using Names = std::list<std::string>;

TEST(ResourceCache, OverTheLimitTheLeastRecentlyUsedGoes)
{
    Render::ResourceCache cache(100);
    cache.insert("a", nullptr, 60);
    cache.insert("b", nullptr, 50);
    EXPECT_EQ(cache.getNamesByUse(), Names{"b"});
    EXPECT_EQ(cache.getTotalSize(), 50u);

    // A hit moves the entry to the front, so the other one goes next.
    Render::ResourceCache touched(100);
    touched.insert("a", nullptr, 30);
    touched.insert("b", nullptr, 30);
    touched.find("a");
    EXPECT_EQ(touched.getNamesByUse(), (Names{"a", "b"}));
    touched.insert("c", nullptr, 50);
    EXPECT_EQ(touched.getNamesByUse(), (Names{"c", "a"}));
    EXPECT_EQ(touched.getTotalSize(), 80u);

    // A miss changes nothing.
    EXPECT_EQ(touched.find("zzz"), nullptr);
    EXPECT_EQ(touched.getNamesByUse(), (Names{"c", "a"}));
}

TEST(ResourceCache, ReinsertingANameReplacesItsSize)
{
    Render::ResourceCache cache(100);
    cache.insert("a", nullptr, 60);
    cache.insert("b", nullptr, 10);
    cache.insert("a", nullptr, 20);
    EXPECT_EQ(cache.getNamesByUse(), (Names{"a", "b"}));
    EXPECT_EQ(cache.getTotalSize(), 30u);
    // An entry larger than the limit does not stay.
    cache.insert("huge", nullptr, 101);
    EXPECT_TRUE(cache.getNamesByUse().empty());
    EXPECT_EQ(cache.getTotalSize(), 0u);
}

TEST(ResourceCache, NamesHashWithFnv1a)
{
    // Reference values of 64-bit FNV-1a.
    const Render::ResourceCache::NameHash hash;
    EXPECT_EQ(hash(""), static_cast<std::size_t>(0xcbf29ce484222325ull));
    EXPECT_EQ(hash("a"), static_cast<std::size_t>(0xaf63dc4c8601ec8cull));
}

} // namespace
