/*
 * Builds the runtime_error objects the program throws and writes the matching log line while
 * building each one. The builders return the exception instead of throwing it, so one can also be
 * called just for its log line. Faults take two steps: captureFault fills a FaultRecord, and a
 * structured-exception builder later turns that record into text. Each user-visible text passes
 * through truncateUtf8 last, while the log lines are made from the uncut parts.
 */
#include "system/Exception.h"

#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cstdarg>
#include <cstring>
#include <string>

namespace System {

std::runtime_error makeException(const char* place, const char* message, const char* note)
{
    // Null becomes an empty string because std::string and "%s" both need a real pointer.
    if (place == nullptr)
        place = "";
    if (message == nullptr)
        message = "";

    std::string text = message;
    if (note != nullptr) {
        Log::error("Exception", "%s in %s() [%s]", message, place, note);
        text += "\n\n[Note]\n";
        text += note;
    } else {
        Log::error("Exception", "%s in %s()", message, place);
    }
    text += "\n\n[Place]\n";
    text += place;
    text += "()";
    // The cut comes after the place is appended, so a very long note can cost the [Place] section.
    truncateUtf8(text, kExceptionTextMaxChars);
    return std::runtime_error(text);
}

namespace {

// Text shown to the user, cut like every exception text.
std::runtime_error finish(std::string text)
{
    truncateUtf8(text, kExceptionTextMaxChars);
    return std::runtime_error(text);
}

// Addresses print as 16 upper-case hexadecimal digits behind "0x".
std::string addressText(const void* address)
{
    // The prefix is left to the formats in structured(): address 0x7F00 gives "0000000000007F00"
    // here.
    return fmt::format("{:016X}", reinterpret_cast<std::uintptr_t>(address));
}

// A null plugin means the fault has no plug-in to name; an empty name still gets its [Plugin]
// section.
std::runtime_error structured(const char* call, const char* place, const FaultRecord& record, const char* plugin)
{
    std::string address = addressText(record.address);
    std::string text = fmt::format(
        "{}() structured exception\n\n[Note]\nCode: 0x{:08X}\nAddress 0x{}\nModule: {}"
        "\n\n[Place]\n{}()",
        call, record.code, address, record.module, place);
    if (plugin != nullptr) {
        Log::error("Exception", "%s() structured exception in %s() [Code: 0x%08X Address: 0x%s Module: %s Plugin: %s]",
                   call, place, record.code, address.c_str(), record.module, plugin);
        text += "\n\n[Plugin]\n";
        text += plugin;
    } else {
        Log::error("Exception", "%s() structured exception in %s() [Code: 0x%08X Address: 0x%s Module: %s]", call,
                   place, record.code, address.c_str(), record.module);
    }
    return finish(std::move(text));
}

} // namespace

std::runtime_error makeExceptionFormat(const char* place, const char* message, const wchar_t* noteFormat, ...)
{
    std::va_list args;
    va_start(args, noteFormat);
    std::wstring note = formatV(noteFormat, args);
    va_end(args);
    // The temporary UTF-8 string lives until makeException returns, and by then the note has been
    // copied into the text.
    return makeException(place, message, toUtf8String(note).c_str());
}

std::runtime_error makeHResultException(const char* call, const char* place, int32_t hresult)
{
    std::string system = getErrorText(hresult);
    // Unsigned, so that the hexadecimal output shows the bit pattern: -2147024894 prints as
    // 80070002, not as a negative number.
    auto code = static_cast<uint32_t>(hresult);
    Log::error("Exception", "%s() failed in %s() [%s] (HRESULT: 0x%08X)", call, place, system.c_str(), code);
    return finish(
        fmt::format("{}() failed.\n\n[Note]\nHRESULT: 0x{:08X}\n{}\n\n[Place]\n{}()", call, code, system, place));
}

std::runtime_error makeHResultException(const char* call, const char* place, int32_t hresult,
                                        const std::string& subject)
{
    std::string system = getErrorText(hresult);
    auto code = static_cast<uint32_t>(hresult);
    Log::error("Exception", "%s() failed in %s() [%s] (HRESULT: 0x%08X) %s", call, place, system.c_str(), code,
               subject.c_str());
    return finish(fmt::format("{}() failed.\n\n[Note]\nHRESULT: 0x{:08X}\n{}\n{}\n\n[Place]\n{}()", call, code, system,
                              subject, place));
}

std::runtime_error makeLastErrorException(const char* call, const char* place)
{
    // The last error is read only here, so nothing that may change it should run between the
    // failed call and this one.
    return makeHResultException(call, place, hresultFromErrorCode(static_cast<int32_t>(getLastError())));
}

std::runtime_error makeErrorCodeException(const char* place, int32_t code)
{
    // Only the system's wording reaches the log and the user; the number itself appears in
    // neither. DataBuffer::allocMemory passes 14 this way when malloc fails.
    std::string system = getErrorText(hresultFromErrorCode(code));
    Log::error("Exception", "%s in %s()", system.c_str(), place);
    return finish(fmt::format("{}\n\n[Place]\n{}()", system, place));
}

void captureFault(FaultRecord& record, void* address, uint32_t code)
{
    record.address = address;
    record.code = code;
    // Set first, so each early return below leaves a valid name, even in a record that held an
    // earlier fault.
    std::strcpy(record.module, "unknown");
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return;
    // The module's own file name, not its path.
    const char* name = std::strrchr(info.dli_fname, '/');
    // "/usr/lib/libx.so" gives "libx.so"; a path without a slash is used whole.
    name = name ? name + 1 : info.dli_fname;
    if (*name == '\0')
        return;
    // strncpy writes no terminator when the name has 255 characters or more, so the last byte is
    // set separately.
    std::strncpy(record.module, name, sizeof(record.module) - 1);
    record.module[sizeof(record.module) - 1] = '\0';
}

std::runtime_error makeStructuredException(const char* call, const char* place, const FaultRecord& record)
{
    return structured(call, place, record, nullptr);
}

std::runtime_error makePluginStructuredException(const char* call, const char* place, const FaultRecord& record,
                                                 const std::wstring& pluginName)
{
    std::string plugin = toUtf8String(pluginName);
    // The pointer refers to the local string, which outlives the call; structured() copies the
    // name into the text.
    return structured(call, place, record, plugin.c_str());
}

} // namespace System
