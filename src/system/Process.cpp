#include "system/Process.h"

#include "platform/ThreadPriority.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/LastError.h"

#include <exception>

namespace System {

void Process::SetThreadPriority(const char* key)
{
    // Only header-inline parts of the setting service are used here, so this
    // file needs no symbol of the setting library.
    Setting::SettingService* service = Setting::SettingService::current();
    if (service == nullptr || key == nullptr)
        return;
    try {
        // Every worker reads this as it starts: a lookup that creates nothing
        // keeps the shared table unchanged while other threads read it.
        const int32_t level = service->config.findValue(key).toIntDefault(0);
        if (level == 0)
            return;
        const int error = Platform::setCurrentThreadPriority(level);
        if (error != 0) {
            setLastError(errorCodeFromErrno(error));
            throw makeLastErrorException("::SetThreadPriority", "System::Process::SetThreadPriority");
        }
    } catch (const std::exception&) {
        // Logged where the exception was built; the priority stays unchanged.
    }
}

} // namespace System
