#pragma once

// The filter plug-in service: the filter plug-in libraries ("*.vof2" in
// "%Plugin%") that start-up loads after the trusted-module list has trusted
// them, in load order. The effect registry makes one effect per plug-in.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class FilterPlugin;
class ModuleTrustList;

class FilterPluginService {
public:
    // Keeps the trusted-module list. Throws when a service exists already.
    explicit FilterPluginService(ModuleTrustList* trustList);
    // Releases the plug-ins (each uninitialized, then unloaded).
    ~FilterPluginService();
    FilterPluginService(const FilterPluginService&) = delete;
    FilterPluginService& operator=(const FilterPluginService&) = delete;

    // The service that exists now, or null.
    static FilterPluginService* current();

    // Lists the files of pattern ("%Plugin%/*.vof2"; sorted by name) and
    // registers each one the trusted-module list trusts. A file the user
    // declines is never loaded.
    void registerPlugins(const std::wstring& pattern);

    // Loads one filter plug-in file by its full path, logs INFO "register
    // filter plugin [%s]" with its name and appends it. A failure shows
    // "failed to register filter plugin.\n\n%s" and skips the file; never
    // throws the program's exceptions.
    void registerPlugin(const std::wstring& path);

    const std::vector<std::shared_ptr<FilterPlugin>>& getPlugins() const { return plugins_; }
    // The paths of the loaded plug-ins, in load order.
    std::vector<std::wstring> getPluginPaths() const;
    ModuleTrustList* getTrustList() const { return trustList_; }

private:
    ModuleTrustList* trustList_;
    std::vector<std::shared_ptr<FilterPlugin>> plugins_;
};

} // namespace Plugin
