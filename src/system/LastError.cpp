#include "system/LastError.h"

#include <cerrno>
#include <cstring>
#include <string.h>

namespace System {
namespace {

struct ErrnoCode {
    int error;
    uint32_t code;
};

// errno values and the codes they stand for. The first row for a code is the
// errno whose text describes that code.
constexpr ErrnoCode errnoCodes[] = {
    {ENOENT, 2},        // file not found
    {ENOTDIR, 3},       // path not found
    {EMFILE, 4},        // too many open files
    {ENFILE, 4},
    {EACCES, 5},        // access denied
    {EPERM, 5},
    {EISDIR, 5},
    {EBADF, 6},         // invalid handle
    {ENOMEM, 14},       // out of memory
    {EROFS, 19},        // write protected
    {EIO, 29},          // write fault
    {EIO, 30},          // read fault
    {EBUSY, 32},        // sharing violation
    {EEXIST, 183},      // already exists
    {EINVAL, 87},       // invalid parameter
    {ENOSPC, 112},      // disk full
    {ENAMETOOLONG, 206},
    {ENOTEMPTY, 145},   // directory not empty
    {ELOOP, 1921},      // cannot be resolved
    {EXDEV, 17},        // not the same device
    {ETXTBSY, 32},
    {ERANGE, 13},       // invalid data
    {ENXIO, 21},        // device not ready
    {ENOSYS, 50},       // not supported
};

thread_local uint32_t lastError = 0;

}  // namespace

uint32_t errorCodeFromErrno(int error) {
    if (error == 0) return 0;
    for (const auto& row : errnoCodes) {
        if (row.error == error) return row.code;
    }
    return 0x20000000u | static_cast<uint32_t>(error);
}

uint32_t getLastError() { return lastError; }

void setLastError(uint32_t code) { lastError = code; }

uint32_t setLastErrorFromErrno() {
    lastError = errorCodeFromErrno(errno);
    return lastError;
}

int32_t hresultFromErrorCode(int32_t code) {
    if (code <= 0) return code;
    return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

std::string getErrorText(int32_t code) {
    uint32_t value = static_cast<uint32_t>(code);
    if ((value & 0xFFFF0000u) == 0x80070000u) value &= 0xFFFFu;
    // Errors that came from an errno without a code of their own carry it.
    if ((value & 0xF0000000u) == 0x20000000u) {
        const char* text = strerrordesc_np(static_cast<int>(value & 0x0FFFFFFFu));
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

}  // namespace System
