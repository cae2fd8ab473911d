#include "platform/HeapThresholds.h"

#include <malloc.h>

namespace Platform {

void setFrameHeapThresholds()
{
    // Refused values leave the defaults, which work, only with more memory.
    mallopt(M_MMAP_THRESHOLD, kMappedBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimBytes);
}

} // namespace Platform
