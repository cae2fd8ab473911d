#include "platform/SystemMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace Platform {
namespace {

constexpr std::uint64_t kNoOverride = ~std::uint64_t{0};
std::atomic<std::uint64_t> overriddenAvailable{kNoOverride};
std::atomic<std::uint64_t> overriddenPhysical{kNoOverride};
// This process's resident set when the override was set.
std::atomic<std::uint64_t> residentAtOverride{0};

// This process's resident set in bytes (the second figure of
// /proc/self/statm, in pages); 0 when the kernel does not tell. Read into a
// buffer on the stack, so that the reading itself takes no memory.
std::uint64_t readResidentBytes()
{
    const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128];
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0)
        return 0;
    const char* at = text;
    const char* const end = text + length;
    while (at < end && *at != ' ')
        ++at;
    std::uint64_t pages = 0;
    if (at == end || std::from_chars(at + 1, end, pages).ec != std::errc())
        return 0;
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    return pageBytes > 0 ? pages * static_cast<std::uint64_t>(pageBytes) : 0;
}

// The overridden figure less what this process has taken since it was set,
// counted in whole kCheckedBlockBytes, the size from which blocks are asked
// about: the pages that the code between setting the figure and asking
// touches (its stack, a sanitizer's shadow of them) do not count.
std::uint64_t overriddenAvailableNow(std::uint64_t overridden)
{
    const std::uint64_t before = residentAtOverride.load(std::memory_order_relaxed);
    const std::uint64_t now = readResidentBytes();
    const std::uint64_t grown = now > before ? now - before : 0;
    const std::uint64_t taken = grown - grown % kCheckedBlockBytes;
    return overridden > taken ? overridden - taken : 0;
}

// A figure of /proc/meminfo (key with its colon) in bytes; nullopt when the
// kernel does not tell.
std::optional<std::uint64_t> readMemoryFigure(const char* key)
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return std::nullopt;
    std::optional<std::uint64_t> figure;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, std::strlen(key)) != 0)
            continue;
        const char* at = line + std::strlen(key);
        while (*at == ' ' || *at == '\t')
            ++at;
        std::uint64_t kilobytes = 0;
        const auto [end, error] = std::from_chars(at, line + std::strlen(line), kilobytes);
        if (error == std::errc() && end != at)
            figure = kilobytes * 1024;
        break;
    }
    std::fclose(file);
    return figure;
}

} // namespace

bool systemMemoryFits(std::uint64_t bytes)
{
    if (bytes < kCheckedBlockBytes)
        return true;
    const std::uint64_t overridden = overriddenAvailable.load(std::memory_order_acquire);
    const std::optional<std::uint64_t> available =
        overridden != kNoOverride ? std::optional<std::uint64_t>(overriddenAvailableNow(overridden))
                                  : readMemoryFigure("MemAvailable:");
    if (!available)
        return true;
    return *available >= kSystemMemoryReserve && bytes <= *available - kSystemMemoryReserve;
}

void overrideAvailableMemory(std::optional<std::uint64_t> bytes)
{
    if (bytes)
        residentAtOverride.store(readResidentBytes(), std::memory_order_relaxed);
    overriddenAvailable.store(bytes ? *bytes : kNoOverride, std::memory_order_release);
}

std::uint64_t physicalMemoryBytes()
{
    const std::uint64_t overridden = overriddenPhysical.load(std::memory_order_acquire);
    if (overridden != kNoOverride)
        return overridden;
    // The machine's memory does not change while the program runs.
    static const std::uint64_t physical = readMemoryFigure("MemTotal:").value_or(0);
    return physical;
}

void overridePhysicalMemory(std::optional<std::uint64_t> bytes)
{
    overriddenPhysical.store(bytes ? *bytes : kNoOverride, std::memory_order_release);
}

} // namespace Platform
