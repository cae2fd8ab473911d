#pragma once

#include <cstdint>
#include <string>

namespace System {

// The editor reports platform failures with the error codes its texts and
// stored results have always used (2 file not found, 5 access denied, 183
// already exists, ...). POSIX calls set errno; the wrappers turn it into one of
// these codes and keep it per thread as the "last error" that
// makeLastErrorException reads.

// Win32-style code for an errno value; 0 stays 0, an errno without a
// counterpart becomes 0x20000000 | errno (a customer code, never a real one).
uint32_t errorCodeFromErrno(int error);

// The thread's last error.
uint32_t getLastError();
void setLastError(uint32_t code);
// Sets the thread's last error from errno and returns it.
uint32_t setLastErrorFromErrno();

// A code of 1 and above becomes 0x80070000 | (code & 0xFFFF); 0 and negative
// values are used unchanged. A code standing for an errno without a
// counterpart (0x20000000 | errno) becomes 0xA0000000 | errno, so the result
// still names that errno.
int32_t hresultFromErrorCode(int32_t code);

// The system's message text for an error code (codes of the Win32 facility are
// unwrapped first); "unknown error" when there is none.
std::string getErrorText(int32_t code);

} // namespace System
