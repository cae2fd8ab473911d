#include "system/LastError.h"

#include <string.h>
#include <cerrno>
#include <cstring>

namespace System {
namespace {

struct ErrnoCode {
    int error;
    uint32_t code;
};

// errno values and the codes they stand for. The first row for a code is the
// errno whose text describes that code.
constexpr ErrnoCode errnoCodes[] = {
    {ENOENT, 2},                                       // file not found
    {ENOTDIR, 3},                                      // path not found
    {EMFILE, 4},                                       // too many open files
    {ENFILE, 4},         {EACCES, 5},                  // access denied
    {EPERM, 5},          {EISDIR, 5},      {EBADF, 6}, // invalid handle
    {ENOMEM, 14},                                      // out of memory
    {EROFS, 19},                                       // write protected
    {EIO, 29},                                         // write fault
    {EIO, 30},                                         // read fault
    {EBUSY, 32},                                       // sharing violation
    {EEXIST, 183},                                     // already exists
    {EINVAL, 87},                                      // invalid parameter
    {ENOSPC, 112},                                     // disk full
    {ENAMETOOLONG, 206}, {ENOTEMPTY, 145},             // directory not empty
    {ELOOP, 1921},                                     // cannot be resolved
    {EXDEV, 17},                                       // not the same device
    {ETXTBSY, 32},       {ERANGE, 13},                 // invalid data
    {ENXIO, 21},                                       // device not ready
    {ENOSYS, 50},                                      // not supported
};

thread_local uint32_t lastError = 0;

// An errno without a code of its own is kept as 0x20000000 | errno, and as a
// result code as 0xA0000000 | errno (failure, customer range). The customer
// bit keeps the errno apart from the platform facility, where its number would
// name another code (EPIPE 32 is not the sharing violation 32).
constexpr uint32_t kCustomerErrno = 0x20000000u;
constexpr uint32_t kCustomerErrnoResult = 0xA0000000u;

// The errno carried by a code or result code of the customer range, else 0.
int errnoOfCustomerCode(uint32_t value)
{
    if ((value & 0xF0000000u) == kCustomerErrno)
        return static_cast<int>(value & 0x0FFFFFFFu);
    if ((value & 0xFFFF0000u) == kCustomerErrnoResult)
        return static_cast<int>(value & 0xFFFFu);
    return 0;
}

} // namespace

uint32_t errorCodeFromErrno(int error)
{
    if (error == 0)
        return 0;
    for (const auto& row : errnoCodes) {
        if (row.error == error)
            return row.code;
    }
    return kCustomerErrno | static_cast<uint32_t>(error);
}

uint32_t getLastError()
{
    return lastError;
}

void setLastError(uint32_t code)
{
    lastError = code;
}

uint32_t setLastErrorFromErrno()
{
    lastError = errorCodeFromErrno(errno);
    return lastError;
}

int32_t hresultFromErrorCode(int32_t code)
{
    if (code <= 0)
        return code;
    const auto value = static_cast<uint32_t>(code);
    if (const int error = errnoOfCustomerCode(value); error > 0 && error <= 0xFFFF) {
        return static_cast<int32_t>(kCustomerErrnoResult | static_cast<uint32_t>(error));
    }
    return static_cast<int32_t>(0x80070000u | (value & 0xFFFFu));
}

std::string getErrorText(int32_t code)
{
    uint32_t value = static_cast<uint32_t>(code);
    if ((value & 0xFFFF0000u) == 0x80070000u)
        value &= 0xFFFFu;
    // Errors that came from an errno without a code of their own carry it.
    if (const int error = errnoOfCustomerCode(value); error != 0) {
        const char* text = strerrordesc_np(error);
        return text ? text : "unknown error";
    }
    for (const auto& row : errnoCodes) {
        if (row.code == value) {
            // The untranslated description keeps texts and logs the same under
            // every locale.
            const char* text = strerrordesc_np(row.error);
            return text ? text : "unknown error";
        }
    }
    return "unknown error";
}

} // namespace System
