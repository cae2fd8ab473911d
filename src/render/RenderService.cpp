/*
 * Publishes the live render service through an atomic pointer and passes each abandon call to the
 * video worker, then the audio worker.
 */
#include "render/RenderService.h"

#include "edit/EditService.h"
#include "media/Direct3DService.h"
#include "system/Exception.h"

#include <atomic>

namespace Render {

namespace {

std::atomic<RenderService*> currentService{nullptr};

} // namespace

RenderService::RenderService()
    : videoWorker_(Media::Direct3DService::current(), Edit::EditService::current()),
      audioWorker_(Edit::EditService::current())
{
    // Runs after every member is built, so a constructor that throws leaves the pointer as it was.
    currentService.store(this);
}

RenderService::~RenderService()
{
    // Cleared before the members are destroyed, and only if the pointer still names this service.
    RenderService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

RenderService* RenderService::current()
{
    return currentService.load();
}

void RenderService::beginAbandonFrames(AbandonKinds kinds)
{
    videoWorker_.beginAbandon(kinds);
    audioWorker_.beginAbandon(kinds);
}

void RenderService::endAbandonFrames(AbandonKinds kinds)
{
    videoWorker_.endAbandon(kinds);
    audioWorker_.endAbandon(kinds);
}

void RenderService::abandonFramesForGood()
{
    videoWorker_.abandonForGood();
    audioWorker_.abandonForGood();
}

} // namespace Render
