/*
 * Builds the drawing and text factories and publishes the finished service through one atomic
 * pointer, which Get and current read. Get throws when the pointer is null; current hands the null
 * back. The destructor clears the pointer only if it still names this object.
 */
#include "media/Direct2DService.h"

#include "system/Exception.h"

#include <atomic>
#include <exception>

namespace Media {

namespace {

constexpr const char* kConstructorPlace = "Media::Direct2DService::Direct2DService";

std::atomic<Direct2DService*> currentDirect2DService{nullptr};

} // namespace

Direct2DService::Direct2DService()
{
    if (currentDirect2DService.load() != nullptr)
        throw System::makeException(kConstructorPlace, "Direct2D service already exists", nullptr);
    factory = std::make_unique<Platform::DrawFactory>();
    try {
        writeFactory = std::make_unique<Platform::TextFactory>();
    } catch (const std::exception& error) {
        throw System::makeHResultException("DWriteCreateFactory", kConstructorPlace, static_cast<int32_t>(0x80004005),
                                           error.what());
    }
    // Registration works through the text factory, so that must exist by now.
    fontManager.registerFont(*writeFactory);

    // Published only once complete; a failure above leaves no service behind.
    Direct2DService* expected = nullptr;
    // Two constructors can both pass the first check; the exchange lets one publish, and the other
    // throws, its members destroyed without the destructor body running.
    if (!currentDirect2DService.compare_exchange_strong(expected, this))
        throw System::makeException(kConstructorPlace, "Direct2D service already exists", nullptr);
}

Direct2DService::~Direct2DService()
{
    writeFactory.reset();
    factory.reset();
    Direct2DService* expected = this;
    currentDirect2DService.compare_exchange_strong(expected, nullptr);
}

Direct2DService& Direct2DService::Get()
{
    Direct2DService* service = currentDirect2DService.load();
    if (!service)
        throw System::makeException("Media::Direct2DService::Get", "Direct2D service not created.", nullptr);
    return *service;
}

Direct2DService* Direct2DService::current()
{
    return currentDirect2DService.load();
}

} // namespace Media
