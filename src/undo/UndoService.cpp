#include "undo/UndoService.h"

#include "setting/SettingService.h"
#include "system/Exception.h"

#include <atomic>

namespace Undo {

namespace {

std::atomic<UndoService*> currentService{nullptr};

} // namespace

UndoService::UndoService() : binding_(config_, Setting::SettingServiceSystem::getMainIni())
{
    currentService.store(this);
}

UndoService::~UndoService()
{
    UndoService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

UndoService* UndoService::current()
{
    return currentService.load();
}

} // namespace Undo
