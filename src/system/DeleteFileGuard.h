#pragma once

#include <string>

namespace System {

// Deletes a half-written file unless the writer disarms the guard after the
// file was completed. The path is not owned and must outlive the guard.
class DeleteFileGuard {
public:
    explicit DeleteFileGuard(const std::wstring* path = nullptr) : path_(path) {}
    ~DeleteFileGuard();
    DeleteFileGuard(const DeleteFileGuard&) = delete;
    DeleteFileGuard& operator=(const DeleteFileGuard&) = delete;

    void arm(const std::wstring* path) { path_ = path; }
    void disarm() { path_ = nullptr; }

private:
    const std::wstring* path_;
};

} // namespace System
