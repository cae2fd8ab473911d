#pragma once

#include <string>
#include <type_traits>

namespace Platform {

// A shared object loaded with dlopen (RTLD_NOW | RTLD_LOCAL) and closed when the
// object goes away. A path that names no regular file (a FIFO, a device, a
// folder) is refused before the loader is asked, as a library that cannot be
// loaded is: the loader would wait on a FIFO for ever. Functions are bound by
// their exported name into function pointers whose C signatures the caller
// declares; the library's own headers are never needed. Failures throw
// std::runtime_error with dlerror's text.
class DynamicLibrary {
public:
    // An empty object that holds no library.
    DynamicLibrary() = default;
    // Loads by soname ("liblua5.1-c++.so.0", searched the usual way) or by path.
    explicit DynamicLibrary(const std::string& nameOrPath);
    ~DynamicLibrary();

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads like the constructor into an empty object, without throwing: false
    // and the loader's own text (dlerror) in error when it fails.
    bool tryLoad(const std::string& nameOrPath, std::string& error) noexcept;

    bool isOpen() const { return handle_ != nullptr; }
    // The loader's handle (what a plug-in is given as its module), or null.
    void* nativeHandle() const { return handle_; }
    // The soname or path the library was opened with.
    const std::string& name() const { return name_; }

    // The address of an exported symbol; throws when it is missing.
    void* symbol(const std::string& symbolName) const;
    // The address of an exported symbol, or null when it is missing (for
    // optional entry points that have a fallback).
    void* findSymbol(const std::string& symbolName) const noexcept;

    // An exported function as a typed pointer: function<int (*)(void*)>("name").
    template <typename FunctionPointer>
    FunctionPointer function(const std::string& symbolName) const
    {
        static_assert(std::is_pointer_v<FunctionPointer> && std::is_function_v<std::remove_pointer_t<FunctionPointer>>,
                      "DynamicLibrary::function takes a function pointer type");
        return reinterpret_cast<FunctionPointer>(symbol(symbolName));
    }

    // Unloads the library now; the object is empty afterwards. Safe to repeat.
    void close() noexcept;
    // Lets go of the library without unloading it (code that may still run,
    // such as a plug-in whose shutdown faulted); the object is empty after.
    void forget() noexcept;

private:
    void* handle_ = nullptr;
    std::string name_;
};

} // namespace Platform
