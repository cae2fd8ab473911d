#pragma once

// The filter plug-in service: the filter plug-in libraries ("*.vof2" in
// "%Plugin%") that start-up registers after the trusted-module list has
// trusted them. So far a registration keeps the library's path; loading the
// library and enrolling its filters follow with the filter plug-in host.
//
// One service exists at a time; while it does, current() reaches it.

#include <string>
#include <vector>

namespace Plugin {

class ModuleTrustList;

class FilterPluginService {
public:
    // Keeps the trusted-module list. Throws when a service exists already.
    explicit FilterPluginService(ModuleTrustList* trustList);
    ~FilterPluginService();
    FilterPluginService(const FilterPluginService&) = delete;
    FilterPluginService& operator=(const FilterPluginService&) = delete;

    // The service that exists now, or null.
    static FilterPluginService* current();

    // Registers one filter plug-in file by its full path.
    void registerPlugin(const std::wstring& path);

    const std::vector<std::wstring>& getPluginPaths() const { return pluginPaths_; }
    ModuleTrustList* getTrustList() const { return trustList_; }

private:
    ModuleTrustList* trustList_;
    std::vector<std::wstring> pluginPaths_;
};

} // namespace Plugin
