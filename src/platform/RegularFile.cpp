#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

namespace {

// The error a file of this kind is refused with.
int refusal(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : ENOTSUP;
}

void closeKeepingError(int descriptor)
{
    const int error = errno;
    ::close(descriptor);
    errno = error;
}

} // namespace

int openRegularFile(const char* path)
{
    // The kind is looked at before the open, so that no device is opened at
    // all: opening some has effects of its own (a terminal becomes the
    // controlling one, a tape rewinds).
    struct stat info;
    if (::stat(path, &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = refusal(info.st_mode);
        return -1;
    }
    // The name may stand for another kind by the time it is opened: the open
    // does not wait (a FIFO opens at once with O_NONBLOCK), and the open file
    // is looked at again.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return -1;
    if (::fstat(descriptor, &info) != 0) {
        closeKeepingError(descriptor);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        errno = refusal(info.st_mode);
        return -1;
    }
    // Reads of a regular file never wait anyway; without the flag the
    // descriptor is what a plain open gives.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        closeKeepingError(descriptor);
        return -1;
    }
    return descriptor;
}

bool readToEnd(int descriptor, std::uint64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    struct stat info;
    if (::fstat(descriptor, &info) != 0)
        return false;
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0)
        return false;
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t left =
        size > static_cast<std::uint64_t>(position) ? size - static_cast<std::uint64_t>(position) : 0;
    if (left > maxBytes) {
        errno = EFBIG;
        return false;
    }
    bytes.reserve(static_cast<std::size_t>(left));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0)
            return true;
        // The file grew while it was read.
        if (static_cast<std::uint64_t>(count) > maxBytes - bytes.size()) {
            bytes.clear();
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

bool readRegularFile(const char* path, std::uint64_t maxBytes, std::string& bytes)
{
    bytes.clear();
    const int descriptor = openRegularFile(path);
    if (descriptor < 0)
        return false;
    const bool read = readToEnd(descriptor, maxBytes, bytes);
    closeKeepingError(descriptor);
    return read;
}

} // namespace Platform
