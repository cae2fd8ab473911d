#include "render/RenderAudioWorker.h"

namespace Render {

RenderAudioWorker::RenderAudioWorker(Edit::EditService* edit) : RenderWorkerBase("RenderAudioWorker"), edit_(edit)
{
    objectThread_.getBound().setMax(kObjectQueueBound);
}

RenderAudioWorker::~RenderAudioWorker()
{
    // The producer goes first, as for the video side.
    thread_.stop();
    objectThread_.stop();
}

} // namespace Render
