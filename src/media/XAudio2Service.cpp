#include "media/XAudio2Service.h"

#include "system/Exception.h"

#include <atomic>

namespace Media {

namespace {

std::atomic<XAudio2Service*> currentXAudio2Service{nullptr};

} // namespace

XAudio2Service::XAudio2Service()
{
    XAudio2Service* expected = nullptr;
    if (!currentXAudio2Service.compare_exchange_strong(expected, this))
        throw System::makeException("Media::XAudio2Service::XAudio2Service", "audio output service already exists",
                                    nullptr);
}

XAudio2Service::~XAudio2Service()
{
    XAudio2Service* expected = this;
    currentXAudio2Service.compare_exchange_strong(expected, nullptr);
}

XAudio2Service* XAudio2Service::current()
{
    return currentXAudio2Service.load();
}

} // namespace Media
