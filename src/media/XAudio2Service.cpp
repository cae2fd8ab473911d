#include "media/XAudio2Service.h"

#include "system/Exception.h"

#include <atomic>

namespace Media {

namespace {

std::atomic<XAudio2Service*> currentService{nullptr};

} // namespace

XAudio2Service::XAudio2Service()
{
    XAudio2Service* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Media::XAudio2Service::XAudio2Service", "audio output service already exists", nullptr);
}

XAudio2Service::~XAudio2Service()
{
    XAudio2Service* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

XAudio2Service* XAudio2Service::current()
{
    return currentService.load();
}

} // namespace Media
