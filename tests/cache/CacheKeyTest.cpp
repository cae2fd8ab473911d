// Cache keys: the stable FNV-1a hash (values from a Python transcription:
// fnv1a64(name.encode('utf-16-le')) ^ fnv1a64(index.to_bytes(8, 'little',
// signed=True))) and the scene names.

#include "cache/CacheKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>

namespace {

// With length 0 no byte is read, so a null pointer is accepted and the result is the FNV offset
// basis unchanged.
TEST(CacheKey, ByteHashMatchesThePublishedVector)
{
    const std::uint8_t a = 'a';
    EXPECT_EQ(Cache::fnv1a64(&a, 1), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Cache::fnv1a64(nullptr, 0), 0xcbf29ce484222325ULL);
}

TEST(CacheKey, KeyHashMatchesTheTranscription)
{
    struct Case {
        const wchar_t* name;
        std::int32_t index;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {L"", 0, 0x633564d6ac381ae0ULL},
        {L"C:/\u52d5\u753b/\u7d20\u6750.mp4", 0, 0x380cfdf7dc60d3d3ULL},
        {L":2/a/b.avi", 17, 0x7aaed6548e0ec562ULL},
        {L"*12", -1, 0xcf1a5280016a3c29ULL},
        // Characters above U+FFFF hash as their surrogate pairs.
        {L"\U0001F3AC clip \U00020BB7.png", INT32_MIN, 0x562f129cc1b3b524ULL},
        {L"*120", INT32_MAX, 0xef3667cf4c4004a5ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cache::makeKeyHash({c.name, c.index}), c.hash) << c.index;
        // The functor has to agree with makeKeyHash. The cast narrows the expected value the same
        // way where size_t has fewer than 64 bits.
        EXPECT_EQ(Cache::CacheKey::Hash()({c.name, c.index}), static_cast<std::size_t>(c.hash));
    }
}

TEST(CacheKey, KeysAreEqualWhenNameAndIndexAre)
{
    // The first two keys differ only in index, the first and third only in name. A size of 3
    // therefore shows that both fields take part in equality.
    std::unordered_set<Cache::CacheKey, Cache::CacheKey::Hash> keys{{L"*1", 0}, {L"*1", 1}, {L"*10", 0}};
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.count({L"*1", 1}), 1u);
    // A known name with an index that was not inserted must miss.
    EXPECT_EQ(keys.count({L"*1", 2}), 0u);
}

TEST(CacheKey, SceneNamesAreAnAsteriskAndTheDecimalId)
{
    EXPECT_EQ(Cache::makeSceneFileName(12), L"*12");
    EXPECT_EQ(Cache::makeSceneFileName(0), L"*0");
    // A negative id keeps its minus sign after the asterisk.
    EXPECT_EQ(Cache::makeSceneFileName(-2), L"*-2");
}

} // namespace
