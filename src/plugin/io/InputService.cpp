#include "plugin/io/InputService.h"

#include "system/Exception.h"

#include <atomic>

namespace Plugin {

namespace {

std::atomic<InputService*> currentInputService{nullptr};

} // namespace

InputService::InputService()
{
    InputService* expected = nullptr;
    if (!currentInputService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::InputService::InputService", "input service already exists", nullptr);
}

InputService::~InputService()
{
    InputService* expected = this;
    currentInputService.compare_exchange_strong(expected, nullptr);
}

InputService* InputService::current()
{
    return currentInputService.load();
}

void InputService::registerPlugin(const void* pluginTable)
{
    pluginTables_.push_back(pluginTable);
}

std::wstring InputService::MakeMultiTrackFileName(const std::wstring& path, int track)
{
    if (track == 0)
        return path;
    if (track < 0 || track > kMaxTrack) {
        throw System::makeException("Plugin::InputService::MakeMultiTrackFileName", "invalid track index", nullptr);
    }
    std::wstring name;
    name.reserve(path.size() + 2);
    name.push_back(L':');
    name.push_back(static_cast<wchar_t>(0x30 + track));
    name += path;
    return name;
}

InputService::MultiTrackFileName InputService::ParseMultiTrackFileName(std::wstring_view name)
{
    if (name.size() >= 2 && name[0] == L':') {
        const int track = static_cast<int>(name[1]) - 0x30;
        if (track >= 1 && track <= kMaxTrack)
            return {std::wstring(name.substr(2)), track};
    }
    return {std::wstring(name), 0};
}

} // namespace Plugin
