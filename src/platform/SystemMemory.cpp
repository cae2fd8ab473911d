#include "platform/SystemMemory.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace Platform {
namespace {

constexpr std::uint64_t kNoOverride = ~std::uint64_t{0};
std::atomic<std::uint64_t> overriddenAvailable{kNoOverride};

// MemAvailable in bytes; nullopt when the kernel does not tell.
std::optional<std::uint64_t> readAvailableMemory()
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return std::nullopt;
    std::optional<std::uint64_t> available;
    char line[256];
    constexpr const char* key = "MemAvailable:";
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) != 0)
            continue;
        const char* at = line + std::strlen(key);
        while (*at == ' ' || *at == '\t')
            ++at;
        std::uint64_t kilobytes = 0;
        const auto [end, error] = std::from_chars(at, line + std::strlen(line), kilobytes);
        if (error == std::errc() && end != at)
            available = kilobytes * 1024;
        break;
    }
    std::fclose(file);
    return available;
}

} // namespace

bool systemMemoryFits(std::uint64_t bytes)
{
    if (bytes < kCheckedBlockBytes)
        return true;
    const std::uint64_t overridden = overriddenAvailable.load(std::memory_order_relaxed);
    const std::optional<std::uint64_t> available =
        overridden != kNoOverride ? std::optional<std::uint64_t>(overridden) : readAvailableMemory();
    if (!available)
        return true;
    return *available >= kSystemMemoryReserve && bytes <= *available - kSystemMemoryReserve;
}

void overrideAvailableMemory(std::optional<std::uint64_t> bytes)
{
    overriddenAvailable.store(bytes ? *bytes : kNoOverride, std::memory_order_relaxed);
}

} // namespace Platform
