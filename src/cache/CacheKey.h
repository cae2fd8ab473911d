#pragma once

// The key of every media cache: a source's cache name and a 32-bit index
// (the frame number, the audio block number, or 0). Names of sources:
//   - a file: its path for track 0, ":" then the character '0' + track then
//     the path for tracks 1 to 50;
//   - a scene: "*" followed by the scene id in decimal. A name that begins
//     with "*" always denotes a scene; id 0 denotes none.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Cache {

struct CacheKey {
    std::wstring name;
    std::int32_t index = 0;

    bool operator==(const CacheKey& other) const = default;

    struct Hash {
        std::size_t operator()(const CacheKey& key) const noexcept;
    };
};

using ImageCacheKey = CacheKey;
using AudioCacheKey = CacheKey;
using ModelCacheKey = CacheKey;
using WaveformCacheKey = CacheKey;

// 64-bit FNV-1a (standard offset basis and prime) over the bytes given.
std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count);

// The key hash: FNV-1a 64 of the name as UTF-16 code units in little-endian
// byte order (characters above U+FFFF as surrogate pairs), XOR FNV-1a 64 of
// the index widened to a signed 64-bit integer in little-endian byte order.
// Stable across platforms, so the value never depends on wchar_t's width.
std::uint64_t makeKeyHash(const CacheKey& key);

// "*" followed by the scene id in decimal.
std::wstring makeSceneFileName(std::int32_t sceneId);

} // namespace Cache
