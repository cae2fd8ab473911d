#pragma once

namespace Platform {

// Sets the C heap's thresholds for a process that works on frame-sized
// blocks, once, at the start of main before any thread starts.
//
// By default the C library maps a block of at least its mapping threshold
// from the system and unmaps it when freed, but raises that threshold to the
// size of every mapped block freed (up to 32 MB): after the first frame-sized
// texture or codec block is freed, every later one is carved from a thread's
// heap, and freed there it stays resident as a hole between smaller blocks.
// Blocks of kMappedBytes and more are mapped and given back at once here, and
// a heap keeps up to kTrimBytes free at its top (the default follows the
// mapping threshold to twice its value) so that the blocks below the
// threshold do not grow and shrink it at every frame. Code that frees and
// asks again for blocks this large at every frame keeps them itself (the
// pixel blocks, the PNG encoder's scratch).
void setFrameHeapThresholds();

inline constexpr int kMappedBytes = 4 << 20;
inline constexpr int kTrimBytes = 64 << 20;

} // namespace Platform
