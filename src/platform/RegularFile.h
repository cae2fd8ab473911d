#pragma once

// Opening a file that the user, a project or a setting names, for reading.
// Such a name may stand for something that is no file of data at all: a FIFO,
// whose open waits for a writer for ever; a device such as /dev/zero or
// /dev/urandom, which never ends; a folder. Every reader of a named file opens
// it here (the editor's own file layer and the platform readers that would
// otherwise open the name themselves), so that none of them can block or
// read without end: only a regular file opens, also behind links.

#include <cstdint>
#include <string>

namespace Platform {

// Opens the file at the UTF-8 path for reading (close-on-exec) without ever
// waiting. Returns the descriptor, or -1 with errno set: as open(2) sets it
// for a missing or forbidden file (ENOENT, ENOTDIR, EACCES, ...), EISDIR for a
// folder, and ENOTSUP for every other kind that is not a regular file (a
// FIFO, a device, a socket).
int openRegularFile(const char* path);

// Reads the descriptor's file from its current position to its end into
// bytes, when that is at most maxBytes. A longer file is refused with EFBIG
// before anything is read, and so is one that grows past maxBytes while it is
// read: bytes never holds more than maxBytes. false with errno set on failure.
bool readToEnd(int descriptor, std::uint64_t maxBytes, std::string& bytes);

// The whole regular file at the UTF-8 path, opened by openRegularFile and
// read by readToEnd; false with errno set as they set it.
bool readRegularFile(const char* path, std::uint64_t maxBytes, std::string& bytes);

} // namespace Platform
