#pragma once

// The setting service: the first service made at start-up and the owner of
// every configuration file.
// - the main ini "%AppData%/vomira2.ini", shared by every configuration owner
//   and written back when the last service part holding it goes;
// - three read-only setting files, "system.conf", "style.conf" and
//   "effect.conf": the user's copy under "%AppData%" is read first and the
//   copy under "%AppInstall%" fills only the keys and sections it lacks;
// - the defaults for new projects (section "Edit" of the main ini);
// - a snapshot of the desktop's user-interface metrics.
// After loading, the "Layout" and "Font" style sizes are scaled for the
// screen's DPI (when "HighDpiMode" is on) and the style values are computed.
//
// One service exists at a time; while it does, current() reaches it. The
// members are written during construction only; other threads just read them.

#include "setting/SettingSection.h"
#include "setting/SystemMetricsSource.h"
#include "system/Config.h"
#include "system/IniFile.h"
#include "system/SingleInstance.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Setting {

// The first part of the service (the system configuration, the main ini and
// the platform metrics). Its failures name the place
// "Setting::SettingService::System::System".
class SettingServiceSystem {
public:
    SettingServiceSystem(const SettingServiceSystem&) = delete;
    SettingServiceSystem& operator=(const SettingServiceSystem&) = delete;

    // The main ini while a setting service exists, else null.
    static ::System::IniFile* getMainIni();

private:
    // One reference to the main ini, created by the first reference and
    // deleted (which writes it when autoSave is set) by the last.
    class MainIniReference {
    public:
        MainIniReference();
        ~MainIniReference();
    };

    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<SettingServiceSystem> singleInstance_{"Setting::SettingService::SettingService",
                                                                   "setting service already exists"};

public:
    ::System::IniFile systemIni; // "system.conf", never written
    SettingSection config{"Config", &systemIni};
    SettingSection frameRate{"FrameRate", &systemIni};
    SettingSection keyCode{"KeyCode", &systemIni};

    // Monotonic clock reading when the service was made, and its ticks per second.
    int64_t startCounter = 0;
    int64_t counterFrequency = 0;

    int32_t keyRepeatDelay = 500;    // ms before a held key repeats
    int32_t keyRepeatInterval = 100; // ms between repeats
    int32_t caretBlinkTime = 500;    // ms; 0: the caret does not blink
    int32_t dragWidth = 6;           // pixels a press must move before a drag starts
    int32_t dragHeight = 6;
    int32_t doubleClickTime = 500; // ms
    int32_t screenWidth = 1920;    // primary screen, device pixels
    int32_t screenHeight = 1080;
    int32_t physicalMemory = 16384; // MB installed
    int32_t memoryLimit = 65536;    // MB, the largest video-memory cache accepted
    float dpiScale = 1.0f;          // system DPI / 96 in High-DPI mode, else 1

protected:
    explicit SettingServiceSystem(SystemMetricsSource& metrics);
    ~SettingServiceSystem() = default;

private:
    // Dropped before systemIni is freed.
    MainIniReference mainIniReference_;
};

class SettingService : public SettingServiceSystem {
public:
    // Reads the metrics from the running desktop.
    SettingService();
    // Reads the metrics from the given source (tests).
    explicit SettingService(SystemMetricsSource& metrics);
    ~SettingService();

    // The setting service that exists now, or null. Any thread may ask.
    static SettingService* current() { return current_.load(); }

    // Writes the project defaults and the main ini now, when the main ini is
    // to be written at all, and throws the save's exception when it cannot
    // be. Start-up calls it once every other service has put its values in,
    // so a main ini that cannot be written is reported instead of being lost
    // silently in the destructor; the destructor then writes nothing more.
    void saveMainIni();

    // Puts the groups of every owner still bound to the main ini into it and
    // writes it now, when it is to be written at all, leaving it due for
    // saveMainIni: the values the end of the run would write, written while
    // the owners still live, so that an end cut short loses none of them.
    // Throws the save's exception when it cannot be written.
    void saveMainIniNow();

    ::System::IniFile styleIni; // "style.conf", never written
    SettingSection color{"Color", &styleIni};
    SettingSection layout{"Layout", &styleIni};
    SettingSection font{"Font", &styleIni};
    SettingSection format{"Format", &styleIni};
    ::System::IniFile effectIni; // "effect.conf", never written

    // Defaults of new projects, section "Edit" of the main ini.
    int32_t projectWidth = 0;
    int32_t projectHeight = 0;
    int32_t projectVideoRate = 0;
    int32_t projectVideoScale = 0;
    int32_t projectAudioRate = 0;
    float tempoBeatPerMinute = 0.0f;
    int32_t tempoBeatTime = 0;
    float tempoOffsetTime = 0.0f;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    std::wstring gridX; // comma-separated grid values of the X axis
    std::wstring gridY;
    float gridStep = 0.0f;
    float gridRange = 0.0f;
    int32_t enableEnterSubmit = 0;

private:
    ::System::Config editConfig_{"Edit"};
    ::System::Config::Int projectWidthParameter_{editConfig_, "ProjectWidth", &projectWidth, 1920};
    ::System::Config::Int projectHeightParameter_{editConfig_, "ProjectHeight", &projectHeight, 1080};
    ::System::Config::Int projectVideoRateParameter_{editConfig_, "ProjectVideoRate", &projectVideoRate, 30};
    ::System::Config::Int projectVideoScaleParameter_{editConfig_, "ProjectVideoScale", &projectVideoScale, 1};
    ::System::Config::Int projectAudioRateParameter_{editConfig_, "ProjectAudioRate", &projectAudioRate, 44100};
    ::System::Config::Float tempoBeatPerMinuteParameter_{editConfig_, "TempoBeatPerMinute", &tempoBeatPerMinute,
                                                         120.0f};
    ::System::Config::Int tempoBeatTimeParameter_{editConfig_, "TempoBeatTime", &tempoBeatTime, 4};
    ::System::Config::Float tempoOffsetTimeParameter_{editConfig_, "TempoOffsetTime", &tempoOffsetTime, 0.0f};
    ::System::Config::Int gridWidthParameter_{editConfig_, "GridWidth", &gridWidth, 200};
    ::System::Config::Int gridHeightParameter_{editConfig_, "GridHeight", &gridHeight, 200};
    ::System::Config::String gridXParameter_{editConfig_, "GridX", &gridX, L"16,-16"};
    ::System::Config::String gridYParameter_{editConfig_, "GridY", &gridY, L"16,-16"};
    ::System::Config::Float gridStepParameter_{editConfig_, "GridStep", &gridStep, 200.0f};
    ::System::Config::Float gridRangeParameter_{editConfig_, "GridRange", &gridRange, 10000.0f};
    ::System::Config::Int enableEnterSubmitParameter_{editConfig_, "EnableEnterSubmit", &enableEnterSubmit, 0};
    // Reads the group after the style and effect files are loaded; saves it
    // first at destruction, before the main ini goes.
    std::unique_ptr<::System::Config::Binding> editBinding_;

    void applyHighDpiScaling(SystemMetricsSource& metrics);

    static inline std::atomic<SettingService*> current_{nullptr};
};

} // namespace Setting
