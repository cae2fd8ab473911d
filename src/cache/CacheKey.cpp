/*
 * Reduces a cache key to a 64-bit hash by spelling the name out as bytes, hashing name and index
 * separately and XORing the results, and spells scene names.
 */
#include "cache/CacheKey.h"

#include <vector>

namespace Cache {

namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

void appendUnit(std::vector<std::uint8_t>& bytes, std::uint32_t unit)
{
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xff));
    bytes.push_back(static_cast<std::uint8_t>((unit >> 8) & 0xff));
}

} // namespace

std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count)
{
    // With count 0 the loop is skipped and the offset basis is returned, so an empty name needs no
    // special case.
    std::uint64_t hash = kOffsetBasis;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= kPrime;
    }
    return hash;
}

std::uint64_t makeKeyHash(const CacheKey& key)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(key.name.size() * 2);
    for (const wchar_t ch : key.name) {
        const auto code = static_cast<std::uint32_t>(ch);
        // U+1F600 gives offset 0xf600, hence the units 0xd83d and 0xde00, the same pair a 16-bit
        // wchar_t already holds.
        if (code > 0xffff && code <= 0x10ffff) {
            const std::uint32_t offset = code - 0x10000;
            appendUnit(bytes, 0xd800 + (offset >> 10));
            appendUnit(bytes, 0xdc00 + (offset & 0x3ff));
        } else {
            // Code units of a 16-bit wchar_t platform pass unchanged; anything
            // beyond the Unicode range keeps its low 16 bits.
            appendUnit(bytes, code & 0xffff);
        }
    }
    // Sign extension turns index -1 into eight 0xff bytes.
    const auto index = static_cast<std::uint64_t>(static_cast<std::int64_t>(key.index));
    std::uint8_t indexBytes[8];
    for (int i = 0; i < 8; ++i)
        indexBytes[i] = static_cast<std::uint8_t>((index >> (8 * i)) & 0xff);
    return fnv1a64(bytes.data(), bytes.size()) ^ fnv1a64(indexBytes, sizeof indexBytes);
}

std::size_t CacheKey::Hash::operator()(const CacheKey& key) const noexcept
{
    return static_cast<std::size_t>(makeKeyHash(key));
}

std::wstring makeSceneFileName(std::int32_t sceneId)
{
    // AudioCache::onSceneChanged drops blocks by exact name match, so keys must use this spelling:
    // id 7 gives "*7".
    return L"*" + std::to_wstring(sceneId);
}

} // namespace Cache
