#include "edit/EditService.h"

#include "system/Exception.h"

#include <atomic>

namespace Edit {

namespace {

// Set by the constructor and cleared by the destructor; read from any thread.
std::atomic<EditService*> currentService{nullptr};

} // namespace

EditService::EditService()
{
    EditService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this)) {
        throw System::makeException("Edit::EditService::EditService", "edit service already exists", nullptr);
    }
}

EditService::~EditService()
{
    EditService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

EditService* EditService::current()
{
    return currentService.load();
}

} // namespace Edit
