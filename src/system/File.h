#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace System {

// One entry of a folder listing.
struct FileEntry {
    std::wstring path;          // found name, behind the base folder and "/" when one was given
    uint32_t size = 0;          // low 32 bits of the size in bytes
    uint64_t lastWriteTime = 0; // 100-ns intervals since 1601-01-01 UTC
};

// Folders the platform names for the editor.
enum class KnownFolder {
    ProgramData, // per-user data folder ($XDG_DATA_HOME, else ~/.local/share)
};

// Owner of one open file. Every operation either does all it was asked or
// throws one of the system's exceptions (already logged by its builder).
class File {
public:
    // Open modes: 0 read an existing file; 1 create or truncate for writing;
    // 2 the same, for files others read while it is written (the log);
    // 3 open or create for writing without truncating.
    // Mode 0 opens only a regular file (also behind links) and never waits:
    // a FIFO, a device such as /dev/zero or a folder fails to open, as a
    // missing file does, with the reason in the logged system error.
    enum Mode : int { Read = 0, Write = 1, WriteShared = 2, OpenOrCreate = 3 };

    // Whole-file text reads (read, script files) take files up to this size:
    // far more text than a text object or a script ever holds, while the
    // bytes and their wide copy stay a small part of the memory.
    static constexpr std::uint64_t kMaxTextFileBytes = 64ull << 20;

    // The outcome of readWhole.
    enum class ReadResult { Read, Missing, Failed };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Closes any open file, then opens path in mode.
    void open(const wchar_t* path, int mode);
    void open(const std::wstring& path, int mode) { open(path.c_str(), mode); }
    void close();
    bool isOpen() const { return handle_ >= 0; }

    // Reads exactly count bytes at the current position; end of file is the
    // read-fault error (30), not a short read.
    void readBlock(void* buffer, uint32_t count);
    // Reads from the current position to the end of the file, when that is at
    // most maxBytes; a longer file fails ("ReadFile", file too large) before
    // anything is read.
    void readToEnd(std::string& bytes, uint64_t maxBytes);
    // Writes exactly count bytes at the current position.
    void write(const void* buffer, uint32_t count);
    // Puts what was written on the disk ("FlushFileBuffers" on failure), so
    // that a file renamed over another afterwards is whole after a crash.
    void flush();
    // Absolute position from the start of the file.
    void seek(int64_t offset);
    // Size of the open file in bytes.
    uint64_t getSize() const;

    // Reads a whole text file: UTF-8 when the bytes are valid UTF-8, else the
    // legacy code page. A leading byte-order mark stays as U+FEFF. Failures are
    // logged and give false.
    static bool read(const wchar_t* path, std::wstring& text);
    // The whole file at path (path variables already expanded), opened as
    // mode 0 opens it, when it holds at most maxBytes. Missing when the file
    // or its folder does not exist; Failed for every other failure: a file
    // that is not a regular file, a longer one, a refused open or read. Both
    // leave the reason in the thread's last error and log nothing: what a
    // failure means is the caller's to say.
    static ReadResult readWhole(const std::wstring& path, uint64_t maxBytes, std::string& bytes);

    static std::wstring getSystemDirectory(KnownFolder folder);
    // Creates the folder and its missing parents; an existing folder is success.
    static void createDirectory(const wchar_t* path);

    // Files (never folders) matching a wildcard pattern such as "dir/*.png".
    // The only wildcards are "*" (any run of characters) and "?" (one
    // character); every other character stands for itself and matches without
    // regard to case (simple case folding, whatever the locale). The extension
    // must match in full length ("*.png" never lists "a.pngx") unless a "*"
    // stands in it ("*.*" and "b.*" list any extension, and also names without
    // one). The listing is sorted by name (ordinal after case folding, ties by
    // the raw name), so it never depends on the file system's order.
    // A missing folder gives an empty list and logs nothing.
    static std::vector<FileEntry> findFiles(const std::wstring& pattern, const wchar_t* baseFolder);
    // Sub-folders matching the pattern, by bare name; names beginning with "."
    // are skipped.
    static std::vector<FileEntry> findDirectories(const std::wstring& pattern);
    // findFiles with the pattern's own folder as base folder: full paths.
    static std::vector<FileEntry> getFileList(std::wstring pattern);
    // Pointers to the entries ordered by path, ordinal on UTF-16 code units
    // (no case folding: "Z.svg" before "a.svg", "10.png" before "9.png").
    static std::vector<const FileEntry*> sortFileList(const std::vector<FileEntry>& list);

private:
    int handle_ = -1;
};

} // namespace System
