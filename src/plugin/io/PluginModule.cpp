/*
 * Opens a plug-in library, lets it refuse the host version, hands out its table pointer and shuts
 * it down again. load must come before fetchTable; release undoes the load and also runs at the
 * start of each load, so one object can be used again. The plug-in's exported functions are called
 * through guardedCall, and initialized_ tells release whether the uninitialize call is due.
 */
#include "plugin/io/PluginModule.h"

#include "plugin/io/GuardedCall.h"
#include "plugin/io/PluginTables.h"
#include "system/Exception.h"
#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

namespace Plugin {

namespace {

// The codes the loader's failures have always been reported with.
constexpr std::int32_t kModuleNotFound = 126;
constexpr std::int32_t kProcedureNotFound = 127;

} // namespace

PluginModule::~PluginModule()
{
    release();
}

void PluginModule::load(const std::wstring& path, const char* place)
{
    release();
    path_ = path;
    System::Log::infoW(place, L"LoadLibrary: %ls", path.c_str());
    std::string error;
    if (!library_.tryLoad(System::toUtf8String(path), error)) {
        System::setLastError(kModuleNotFound);
        throw System::makeHResultException("LoadLibrary", place, System::hresultFromErrorCode(kModuleNotFound), error);
    }

    using InitializeProc = bool (*)(std::uint32_t);
    if (auto initializeProc = reinterpret_cast<InitializeProc>(library_.findSymbol("InitializePlugin"))) {
        const bool accepted = guardedCall([initializeProc] { return initializeProc(VOMIRA_PLUGIN_VERSION); },
                                          "(bool (*)(DWORD))initializeProc", place, &path_);
        // The library is still open here with initialized_ false, so release unloads it without
        // calling "UninitializePlugin".
        if (!accepted)
            throw System::makeExceptionFormat(place, "initialize plugin failed", L"Plugin: %ls", path.c_str());
    }
    // Also reached when "InitializePlugin" is not exported; such a library still gets its
    // "UninitializePlugin" call.
    initialized_ = true;
}

const void* PluginModule::fetchTable(const char* exportName, const char* called, const char* place)
{
    using TableProc = const void* (*)();
    auto proc = reinterpret_cast<TableProc>(library_.findSymbol(exportName));
    // Throwing here leaves the library loaded and initialized until the next release.
    if (proc == nullptr) {
        System::setLastError(kProcedureNotFound);
        throw System::makeHResultException("GetProcAddress", place, System::hresultFromErrorCode(kProcedureNotFound),
                                           std::string(exportName) + ": undefined symbol");
    }
    return guardedCall([proc] { return proc(); }, called, place, &path_);
}

void PluginModule::release() noexcept
{
    if (!library_.isOpen())
        return;
    bool unload = true;
    if (initialized_) {
        // Cleared before the call, so a fault in it cannot lead to a second one.
        initialized_ = false;
        using UninitializeProc = void (*)();
        if (auto uninitializeProc = reinterpret_cast<UninitializeProc>(library_.findSymbol("UninitializePlugin"))) {
            // release is noexcept, so an exception that escaped would terminate the program.
            try {
                guardedCall([uninitializeProc] { uninitializeProc(); }, "(void (*)())uninitializeProc", releasePlace_,
                            nullptr);
            } catch (const std::exception&) {
                // Logged where it was built; the library stays loaded.
                unload = false;
            }
        }
    }
    if (unload)
        library_.close();
    else
        library_.forget();
}

} // namespace Plugin
