#include "setting/SettingService.h"

#include "setting/SettingValue.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace Setting {

namespace {

constexpr const char* kSystemPlace = "Setting::SettingService::System::System";
constexpr const char* kServicePlace = "Setting::SettingService::SettingService";

// The main ini and its reference count; touched on the main thread only.
::System::IniFile* mainIni = nullptr;
int mainIniReferences = 0;

// Names of the metric queries in failure texts: the calls the system's texts
// have always named for them, whatever the platform answers them with.
constexpr const char* kKeyboardCall = "SystemParametersInfo";
constexpr const char* kCaretCall = "GetCaretBlinkTime";
constexpr const char* kSystemMetricsCall = "GetSystemMetrics";
constexpr const char* kDoubleClickCall = "GetDoubleClickTime";
constexpr const char* kMemoryCall = "GlobalMemoryStatusEx";
constexpr const char* kDpiCall = "GetDpiForSystem";

// Makes the thread's last error the code the failed query returned; the
// builders turn it into the HRESULT and the system text.
void setMetricError(int error)
{
    System::setLastError(System::errorCodeFromErrno(error));
}

// A failed metric query stops the construction.
[[noreturn]] void throwMetricFailure(const char* call, int error, const char* place)
{
    setMetricError(error);
    throw System::makeLastErrorException(call, place);
}

// Reports a copy of a setting file that exists but cannot be read; the
// thread's last error says why.
void warnUnreadable(const std::wstring& path, const char* place)
{
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    const std::string reason =
        System::getErrorText(System::hresultFromErrorCode(static_cast<int32_t>(System::getLastError())));
    System::Log::warn(place, "setting file cannot be read. file=%s (%s)", System::toUtf8String(expanded).c_str(),
                      reason.c_str());
}

// Loads a setting file: the user's copy, then the shipped copy, which fills
// only the keys and sections the user's copy lacks.
void loadUserAndShipped(::System::IniFile& ini, const std::wstring& name, const char* place)
{
    const std::wstring user = L"%AppData%/" + name;
    if (!ini.loadFile(user, false))
        warnUnreadable(user, place);
    const std::wstring shipped = L"%AppInstall%/" + name;
    if (!ini.loadFile(shipped, true))
        warnUnreadable(shipped, place);
}

// Scales an integer size for the DPI: rounded half away from zero, at least 1.
std::string scaleSize(int32_t size, float scale)
{
    const float scaled = static_cast<float>(size) * scale;
    long rounded = std::lround(scaled);
    if (rounded < 1)
        rounded = 1;
    if (rounded > std::numeric_limits<int32_t>::max())
        rounded = std::numeric_limits<int32_t>::max();
    return fmt::format("{}", rounded);
}

// "Layout" keys that hold counts rather than pixel sizes: scaling them would
// change how many panes there are, not how large they are.
bool isLayoutCount(const std::string& key)
{
    return key == "ExplorerWindowNum";
}

} // namespace

// ---- the system part --------------------------------------------------------

SettingServiceSystem::MainIniReference::MainIniReference()
{
    if (mainIni == nullptr)
        mainIni = new ::System::IniFile;
    ++mainIniReferences;
}

SettingServiceSystem::MainIniReference::~MainIniReference()
{
    if (--mainIniReferences > 0)
        return;
    // Deleting writes "%AppData%/vomira2.ini" when it was read (autoSave).
    delete mainIni;
    mainIni = nullptr;
}

::System::IniFile* SettingServiceSystem::getMainIni()
{
    return mainIni;
}

SettingServiceSystem::SettingServiceSystem(SystemMetricsSource& metrics)
{
    loadUserAndShipped(systemIni, L"system.conf", kSystemPlace);

    // A monotonic clock stands for the performance counter: ticks in ns.
    counterFrequency = 1'000'000'000;
    startCounter =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();

    if (const int error = metrics.getKeyRepeatDelay(keyRepeatDelay))
        throwMetricFailure(kKeyboardCall, error, kSystemPlace);
    if (const int error = metrics.getKeyRepeatInterval(keyRepeatInterval))
        throwMetricFailure(kKeyboardCall, error, kSystemPlace);
    if (const int error = metrics.getCaretBlinkTime(caretBlinkTime))
        throwMetricFailure(kCaretCall, error, kSystemPlace);
    if (caretBlinkTime < 0)
        caretBlinkTime = 0;
    if (const int error = metrics.getDragSize(dragWidth, dragHeight))
        throwMetricFailure(kSystemMetricsCall, error, kSystemPlace);
    dragWidth = std::max(dragWidth, 1);
    dragHeight = std::max(dragHeight, 1);
    if (const int error = metrics.getScreenSize(screenWidth, screenHeight))
        throwMetricFailure(kSystemMetricsCall, error, kSystemPlace);
    screenWidth = std::max(screenWidth, 1);
    screenHeight = std::max(screenHeight, 1);
    if (const int error = metrics.getDoubleClickTime(doubleClickTime))
        throwMetricFailure(kDoubleClickCall, error, kSystemPlace);
    uint64_t kilobytes = 0;
    if (const int error = metrics.getPhysicalMemory(kilobytes)) {
        // Logged by the builder; the cache-size dialog then offers 16 GB.
        setMetricError(error);
        (void)System::makeLastErrorException(kMemoryCall, kSystemPlace);
        physicalMemory = 16384;
    } else {
        const uint64_t megabytes = kilobytes / 1024u;
        physicalMemory = megabytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                             ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(megabytes);
    }

    // A main ini that exists but cannot be read must not be replaced by
    // defaults at exit: it is then left out of the save.
    if (mainIni->loadFile(L"%AppData%/vomira2.ini")) {
        mainIni->autoSave = true;
    } else {
        const std::string reason =
            System::getErrorText(System::hresultFromErrorCode(static_cast<int32_t>(System::getLastError())));
        System::Log::error(kSystemPlace, "main ini file cannot be read; it is not written at exit. file=%s (%s)",
                           System::toUtf8String(mainIni->getPath()).c_str(), reason.c_str());
        mainIni->autoSave = false;
    }
}

// ---- the service ----------------------------------------------------------------

SettingService::SettingService() : SettingService(SystemMetricsSource::platform()) {}

SettingService::SettingService(SystemMetricsSource& metrics) : SettingServiceSystem(metrics)
{
    loadUserAndShipped(styleIni, L"style.conf", kServicePlace);
    loadUserAndShipped(effectIni, L"effect.conf", kServicePlace);
    editBinding_ = std::make_unique<::System::Config::Binding>(editConfig_, getMainIni());
    applyHighDpiScaling(metrics);
    // The style values of the whole program take their final values here; a
    // getter that throws stops the construction.
    for (UpdateCallback& entry : updateCallbacks())
        entry.callback(*this);
    current_.store(this);
}

SettingService::~SettingService()
{
    SettingService* expected = this;
    current_.compare_exchange_strong(expected, nullptr);
    // Project defaults go into the main ini before it is written.
    editBinding_.reset();
}

void SettingService::saveMainIni()
{
    ::System::IniFile* ini = getMainIni();
    if (ini == nullptr || !ini->autoSave)
        return;
    // One attempt: a failure is not tried again at destruction.
    ini->autoSave = false;
    ::System::Config::save(editConfig_, *ini);
    ini->saveFile(ini->getPath());
}

void SettingService::saveMainIniNow()
{
    ::System::IniFile* ini = getMainIni();
    if (ini == nullptr || !ini->autoSave)
        return;
    // The project defaults are among the bindings.
    ::System::Config::Binding::saveAll(*ini);
    ini->saveFile(ini->getPath());
}

void SettingService::applyHighDpiScaling(SystemMetricsSource& metrics)
{
    // Without the key the mode is the Direct3D service's default, 1: a first
    // start scales like every later one.
    if (getMainIni()->getValueRef("Direct3D", "HighDpiMode").toIntDefault(1) == 0)
        return;
    int32_t dpi = 96;
    if (const int error = metrics.getSystemDpi(dpi))
        throwMetricFailure(kDpiCall, error, kServicePlace);
    if (dpi == 96)
        return;
    dpiScale = static_cast<float>(dpi) / 96.0f;

    auto& sections = styleIni.getSections();
    if (auto found = sections.find(layout.name); found != sections.end()) {
        for (auto& [key, value] : found->second) {
            if (isLayoutCount(key))
                continue;
            int32_t size = 0;
            if (::System::IniFile::VALUE::parseInt(value.text, size))
                value.text = scaleSize(size, dpiScale);
        }
    }
    // "size,family": the size is scaled, the family kept; later pieces go.
    if (auto found = sections.find(font.name); found != sections.end()) {
        for (auto& [key, value] : found->second) {
            const std::vector<::System::IniFile::VALUE> pieces = value.split(",");
            int32_t size = 0;
            if (!::System::IniFile::VALUE::parseInt(pieces[0].text, size))
                continue;
            std::string text = scaleSize(size, dpiScale);
            if (pieces.size() > 1)
                text += "," + pieces[1].text;
            value.text = std::move(text);
        }
    }
}

} // namespace Setting
