#include "platform/DynamicLibrary.h"
#include "platform/RegularFile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwLoaderCallFailed(const char* call, const char* place, const std::string& detail)
{
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

std::string takeDlError()
{
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

// The loader opens and reads a path as it finds it: a FIFO would keep it
// waiting for a writer for ever, a device reading without end. A path (a
// name with a '/') is let through only when it names a regular file, as
// every reader of named files does; error then says why not, in the form
// of the loader's own texts. A missing or forbidden file is left to the loader,
// which reports it as before, and a soname to its search.
bool isLoadablePath(const std::string& nameOrPath, std::string& error)
{
    if (nameOrPath.find('/') == std::string::npos)
        return true;
    const int descriptor = openRegularFile(nameOrPath.c_str());
    if (descriptor >= 0) {
        ::close(descriptor);
        return true;
    }
    if (errno != EISDIR && errno != ENOTSUP)
        return true;
    const char* reason = errno == EISDIR ? "Is a directory" : "not a regular file";
    error = fmt::format("{}: cannot open shared object file: {}", nameOrPath, reason);
    return false;
}

} // namespace

DynamicLibrary::DynamicLibrary(const std::string& nameOrPath) : name_(nameOrPath)
{
    if (std::string refused; !isLoadablePath(nameOrPath, refused))
        throwLoaderCallFailed("dlopen", "Platform::DynamicLibrary::DynamicLibrary",
                              fmt::format("\"{}\": {}", nameOrPath, refused));
    ::dlerror(); // drop any stale error text of this thread
    handle_ = ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throwLoaderCallFailed("dlopen", "Platform::DynamicLibrary::DynamicLibrary",
                              fmt::format("\"{}\": {}", nameOrPath, takeDlError()));
    }
}

bool DynamicLibrary::tryLoad(const std::string& nameOrPath, std::string& error) noexcept
{
    close();
    if (!isLoadablePath(nameOrPath, error))
        return false;
    ::dlerror();
    handle_ = ::dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error = takeDlError();
        return false;
    }
    name_ = nameOrPath;
    return true;
}

void DynamicLibrary::forget() noexcept
{
    handle_ = nullptr;
    name_.clear();
}

DynamicLibrary::~DynamicLibrary()
{
    close();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), name_(std::move(other.name_))
{
    other.name_.clear();
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        name_ = std::move(other.name_);
        other.name_.clear();
    }
    return *this;
}

void* DynamicLibrary::symbol(const std::string& symbolName) const
{
    if (handle_ == nullptr) {
        throwLoaderCallFailed("dlsym", "Platform::DynamicLibrary::symbol",
                              fmt::format("\"{}\": no library is open", symbolName));
    }
    ::dlerror();
    void* address = ::dlsym(handle_, symbolName.c_str());
    // dlerror, not a null address, tells a missing symbol; a function is never
    // at address 0, so a null address is refused as well.
    const char* error = ::dlerror();
    if (error != nullptr || address == nullptr) {
        throwLoaderCallFailed("dlsym", "Platform::DynamicLibrary::symbol",
                              fmt::format("\"{}\" in \"{}\": {}", symbolName, name_,
                                          error != nullptr ? error : "the symbol has address 0"));
    }
    return address;
}

void* DynamicLibrary::findSymbol(const std::string& symbolName) const noexcept
{
    if (handle_ == nullptr)
        return nullptr;
    ::dlerror();
    void* address = ::dlsym(handle_, symbolName.c_str());
    ::dlerror();
    return address;
}

void DynamicLibrary::close() noexcept
{
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
    name_.clear();
}

} // namespace Platform
