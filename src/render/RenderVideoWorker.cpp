#include "render/RenderVideoWorker.h"

namespace Render {

RenderVideoWorker::RenderVideoWorker()
{
    objectThread_.getBound().setMax(kObjectQueueBound);
}

RenderVideoWorker::~RenderVideoWorker()
{
    // A frame task may wait on the full object queue: the producer goes
    // first (stopping the consumer would not release it).
    thread_.stop();
    objectThread_.stop();
}

} // namespace Render
