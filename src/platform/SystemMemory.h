#pragma once

// Whether the system can still give the process a large block. The kernel
// hands out memory on trust: a mapping of any size succeeds and its pages
// are found when first written, and a process that writes more than the
// machine has is ended by the kernel, or leaves every other program on the
// machine without memory. Code that asks for blocks of frame size (GPU
// texture storage on the software GPU, read-back buffers, pixel blocks,
// bitmaps) asks here first and fails as out of memory when the block does
// not fit: the frame that needed it is not made, and the program goes on.

#include <cstdint>
#include <optional>

namespace Platform {

// Blocks below this size are not looked at: they always fit (the lookup
// reads a file of the kernel).
inline constexpr std::uint64_t kCheckedBlockBytes = 64ull << 20;
// What a block leaves for everything else: the rest of the frame, the other
// programs of the machine.
inline constexpr std::uint64_t kSystemMemoryReserve = 512ull << 20;

// True when a new block of bytes fits in the memory the system has available
// now (MemAvailable of /proc/meminfo) with kSystemMemoryReserve to spare, and
// for every block below kCheckedBlockBytes. When the figure cannot be read,
// every block fits.
bool systemMemoryFits(std::uint64_t bytes);

// The available memory to assume instead of the kernel's figure, for tests
// that make a large frame fail or a script run out of memory: a machine that
// had bytes available when the override was set, less what this process's
// resident set has grown by since, in whole kCheckedBlockBytes (what the
// process takes, the machine no longer has). nullopt goes back to the
// kernel's figure.
void overrideAvailableMemory(std::optional<std::uint64_t> bytes);

// The machine's physical memory in bytes (MemTotal of /proc/meminfo), for
// shares of the machine that do not move with what other programs take; 0
// when the kernel does not tell.
std::uint64_t physicalMemoryBytes();

// The physical memory to assume instead of the kernel's figure, for tests
// that make a share of it run out. nullopt goes back to the kernel's figure.
void overridePhysicalMemory(std::optional<std::uint64_t> bytes);

} // namespace Platform
