// The setting service: setting files from two places, the main ini, the
// project defaults, the metrics and the DPI scaling of the style sizes.
#include "setting/SettingService.h"

#include "setting/SettingValue.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using Setting::SettingService;
using SettingTest::FakeMetrics;
using SettingTest::SettingEnvironment;
using ::testing::HasSubstr;
using TestSupport::LogCapture;

// A style value of this test, registered while the statics are made; what it
// held before any service existed is kept for the test below.
Setting::SettingValue<int32_t> TestLayerHeight{
    [](SettingService& service) { return service.layout.getValueRef("LayerHeight").toInt(); }};
Setting::SettingValue<std::wstring> TestFooterLeft{
    [](SettingService& service) { return service.format.getValueRef("FooterLeft").toStringDefault(L""); }};
// These copies are made while the statics are initialised, before main() and so before any test
// builds a service. They must stay below the two setting values: within one source file statics
// are initialised in the order they are defined, so placed higher up they would read objects not
// yet constructed.
const int32_t layerHeightBeforeService = TestLayerHeight;
const std::wstring footerLeftBeforeService = TestFooterLeft;

// Returns a copy of the text the section holds at the moment of the call, so after construction it
// shows the merged and, where it applies, scaled value rather than what the file says. The service
// parameter is not used for the lookup; the cast to void only keeps the compiler from warning
// about it.
std::string styleText(SettingService& service, const Setting::SettingSection& section, const char* key)
{
    (void)service;
    return section.getValueRef(key).text;
}

// Turns a construction failure into a string that can be compared. Only std::runtime_error and
// types derived from it are caught; anything else passes through and fails the test as an
// unexpected exception. When nothing is thrown the fixed text comes back, so the caller's
// comparison fails with a readable reason.
std::string thrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// GoogleTest builds a new fixture for each test, so files written and metrics changed in one test
// do not reach the next through these members. A service made inside a test body is a local, so it
// is destroyed before the environment and the metrics it was built with.
class SettingServiceTest : public ::testing::Test {
protected:
    SettingEnvironment environment;
    FakeMetrics metrics;
};

TEST(SettingValueBeforeService, HoldsZeroOrEmpty)
{
    // Compares the saved copies and not the live setting values, which may already have been
    // filled by a service from a test that ran earlier. The result therefore does not depend on
    // the order of the tests.
    EXPECT_EQ(layerHeightBeforeService, 0);
    EXPECT_EQ(footerLeftBeforeService, L"");
}

// The user's file holds a single key. The merge therefore has to work key by key: if the user's
// [Layout] replaced the shipped section as a whole, FooterHeight and the other sizes checked here
// would be gone.
TEST_F(SettingServiceTest, UserStyleCopyOverridesOnlyItsOwnKeys)
{
    environment.writeUser("style.conf", "[Layout]\nScrollBarSize=30\n");
    SettingService service(metrics);
    EXPECT_EQ(Setting::ScrollBarSize, 30);
    EXPECT_EQ(styleText(service, service.layout, "ScrollBarSize"), "30");
    // Every other key comes from the shipped copy.
    EXPECT_EQ(Setting::FooterHeight, 24);
    EXPECT_EQ(Setting::WindowSeparatorSize, 5);
    EXPECT_EQ(Setting::SettingItemHeight, 22);
    EXPECT_EQ(Setting::SettingItemHeightPlus2, 24);
    EXPECT_EQ(Setting::DefaultFamily.get(), L"Noto Sans CJK JP");
    EXPECT_EQ(TestLayerHeight, 24);
    EXPECT_EQ(styleText(service, service.color, "Background"), "202020");
    EXPECT_EQ(styleText(service, service.font, "Control"), "12,Noto Sans CJK JP");
    EXPECT_THAT(TestFooterLeft.get(), HasSubstr(L"{ProjectName}"));
    EXPECT_EQ(service.config.getValueRef("PixelFormat").toInt(), 10);
    EXPECT_EQ(service.config.getValueRef("MaskFormat").toInt(), 65);
}

// Checks the merge in both directions. MainThreadPriority is in both copies and the user's -1
// wins, UserOnly and [Mine] exist only in the user's copy, and WorkerThreadPriority and [YUV2RGB]
// come from the shipped copy alone.
TEST_F(SettingServiceTest, UserOnlyKeysAndShippedOnlySectionsAreBothAvailable)
{
    environment.writeUser("system.conf", "[Config]\nMainThreadPriority=-1\nUserOnly=x\n[Mine]\nk=v\n");
    environment.writeUser("effect.conf", "[OldScript]\nold=new\n");
    SettingService service(metrics);
    EXPECT_EQ(service.config.getValueRef("MainThreadPriority").text, "-1");
    EXPECT_EQ(service.config.getValueRef("UserOnly").text, "x");
    EXPECT_EQ(service.config.getValueRef("WorkerThreadPriority").text, "0");
    EXPECT_EQ(service.systemIni.getSection("Mine").findValue("k").text, "v");
    // The rate is kept as a fraction in text form: 30000/1001 is about 29.97, which a plain
    // decimal would only approximate.
    EXPECT_EQ(service.frameRate.getValueRef("29.97").text, "30000/1001");
    EXPECT_TRUE(service.systemIni.getSection("YUV2RGB").exists());
    EXPECT_EQ(service.effectIni.getSection("OldScript").findValue("old").text, "new");
    EXPECT_TRUE(service.effectIni.getSection("OldScript.trackmode").exists());
}

TEST_F(SettingServiceTest, MissingShippedCopiesLeaveWhatTheUserHas)
{
    // With the shipped copy gone, the user's file is the only source for system.conf. Construction
    // must still succeed, and a key that neither place supplies reads as empty text instead of
    // throwing.
    std::filesystem::remove(environment.install / "system.conf");
    environment.writeUser("system.conf", "[Config]\nPixelFormat=28\n");
    SettingService service(metrics);
    EXPECT_EQ(service.config.getValueRef("PixelFormat").text, "28");
    EXPECT_EQ(service.config.getValueRef("MaskFormat").text, "");
}

TEST_F(SettingServiceTest, UnreadableUserCopyIsReportedAndTheShippedCopyServes)
{
    // A folder under the file's name exists but cannot be read as a file, and this holds even when
    // the tests run as root, where taking away permissions would have no effect.
    std::filesystem::create_directory(environment.data / "style.conf");
    // The capture has to start before the service is made, because the setting files are read, and
    // the warning is logged, during construction.
    LogCapture log;
    SettingService service(metrics);
    EXPECT_EQ(Setting::ScrollBarSize, 20);
    int warnings = 0;
    for (const auto& line : log.lines()) {
        // Comparing the position with 0 demands that the message starts with this text, not merely
        // that it contains it. Other warnings are let through without being counted.
        if (line.type == &System::Log::Type::warning && line.message.find("setting file cannot be read") == 0) {
            ++warnings;
            EXPECT_THAT(line.message, HasSubstr((environment.data / "style.conf").string()));
        }
    }
    EXPECT_EQ(warnings, 1);
}

// ---- DPI scaling ------------------------------------------------------------------

TEST_F(SettingServiceTest, HighDpiModeScalesLayoutAndFontSizesForTheScreen)
{
    environment.writeFile(environment.mainIniPath(), "[Direct3D]\nHighDpiMode=1\n");
    environment.writeUser("style.conf",
                          "[Layout]\nWindowSeparatorSize=5\nZero=0\nNegative=-4\nWord=wide\nPixels=12px\n"
                          "[Font]\nControl=9,Yu Gothic UI\nSizeOnly=9\nFamilyOnly=Noto Sans CJK JP\n"
                          "Extra=10,A,B\nEmpty=\n");
    // The scale is the DPI divided by 96, so 144 gives 1.5. It has to be set before construction,
    // where the sizes are scaled.
    metrics.dpi = 144;
    SettingService service(metrics);
    EXPECT_FLOAT_EQ(service.dpiScale, 1.5f);
    struct Row {
        // A reference into the service, so the rows must not outlive the service they were built
        // from.
        const Setting::SettingSection& section;
        const char* key;
        const char* expected;
    };
    // Sizes are multiplied by 1.5 and held to at least 1: 0 stays 0 and -4 becomes -6, and both
    // end as 1. Text without a leading number is left as it is, while "12px" is read as 12 and
    // becomes 18 without its suffix. For fonts only the number before the comma is scaled, and a
    // third field is dropped, so "10,A,B" becomes "15,A".
    const Row rows[] = {
        {service.layout, "WindowSeparatorSize", "8"}, // 7.5 rounds away from zero
        {service.layout, "Zero", "1"},
        {service.layout, "Negative", "1"},
        {service.layout, "Word", "wide"},
        {service.layout, "Pixels", "18"},
        {service.layout, "ScrollBarSize", "30"},      // shipped 20
        {service.layout, "ExplorerWindowNum", "1"},   // a count stays a count
        {service.font, "Control", "14,Yu Gothic UI"}, // 13.5 rounds away from zero
        {service.font, "SizeOnly", "14"},
        {service.font, "FamilyOnly", "Noto Sans CJK JP"},
        {service.font, "Extra", "15,A"},
        {service.font, "Empty", ""},
        {service.font, "Log", "18,Noto Sans Mono CJK JP"}, // shipped 12
    };
    for (const auto& row : rows)
        EXPECT_EQ(styleText(service, row.section, row.key), row.expected) << row.key;
    // The style values are read after the scaling.
    EXPECT_EQ(Setting::WindowSeparatorSize, 8);
    EXPECT_EQ(Setting::ScrollBarSize, 30);
    EXPECT_EQ(Setting::SettingItemHeight, 33);
    // The 2 is added after the scaling: 22 * 1.5 = 33, then 33 + 2 = 35. Scaling the finished sum
    // would give 24 * 1.5 = 36.
    EXPECT_EQ(Setting::SettingItemHeightPlus2, 35);
    // Colours are not sizes.
    EXPECT_EQ(styleText(service, service.color, "Background"), "202020");
}

TEST_F(SettingServiceTest, NothingIsScaledAt96DpiOrWithHighDpiModeOff)
{
    environment.writeFile(environment.mainIniPath(), "[Direct3D]\nHighDpiMode=1\n");
    {
        // The block ends the first service before the second is made further down, since a second
        // one cannot be constructed while the first still exists.
        metrics.dpi = 96;
        SettingService service(metrics);
        EXPECT_EQ(service.dpiScale, 1.0f);
        EXPECT_EQ(Setting::WindowSeparatorSize, 5);
        EXPECT_EQ(styleText(service, service.font, "Control"), "12,Noto Sans CJK JP");
    }
    environment.writeFile(environment.mainIniPath(), "[Direct3D]\nHighDpiMode=0\n");
    metrics.dpi = 192;
    // The first service ran with the mode on and may have asked for the DPI. Clearing the count
    // makes the final check speak for the second service alone: with the mode off the DPI must not
    // be queried at all.
    metrics.dpiQueries = 0;
    SettingService service(metrics);
    EXPECT_EQ(service.dpiScale, 1.0f);
    EXPECT_EQ(Setting::WindowSeparatorSize, 5);
    EXPECT_EQ(metrics.dpiQueries, 0);
}

TEST_F(SettingServiceTest, WithoutHighDpiModeInTheIniTheLayoutIsScaledAsWithModeOne)
{
    // The Direct3D service writes 1 by default; a first start must not run
    // unscaled while the display dialog shows the enlarged mode.
    environment.writeFile(environment.mainIniPath(), "[Edit]\nEditResume=0\n");
    // 192 / 96 = 2, so the shipped separator size of 5 has to become 10 although the ini says
    // nothing about the mode.
    metrics.dpi = 192;
    SettingService service(metrics);
    EXPECT_EQ(service.dpiScale, 2.0f);
    EXPECT_EQ(Setting::WindowSeparatorSize, 10);
}

TEST_F(SettingServiceTest, MalformedHighDpiModeStopsConstruction)
{
    environment.writeFile(environment.mainIniPath(), "[Direct3D]\nHighDpiMode=on\n");
    EXPECT_THAT(thrownText([&] { SettingService service(metrics); }),
                HasSubstr("ini file parameter invalid format(int).\n\n[Note]\nfile=" +
                          environment.mainIniPath().string() + "(line 2) section=Direct3D key=HighDpiMode"));
    // A constructor that throws never has its destructor run, so whatever was registered up to
    // that point must be undone on the way out. If either pointer stayed set, callers would reach
    // a dead object and the service made below would be refused.
    EXPECT_EQ(SettingService::current(), nullptr);
    EXPECT_EQ(SettingService::getMainIni(), nullptr);
    // The next service can be made once the value is fixed.
    environment.writeFile(environment.mainIniPath(), "[Direct3D]\nHighDpiMode=0\n");
    SettingService service(metrics);
    EXPECT_EQ(SettingService::current(), &service);
}

TEST_F(SettingServiceTest, MissingSettingItemHeightStopsConstruction)
{
    // This replaces the shipped style.conf with one that has other layout sizes but not
    // SettingItemHeight. The expected text has no line number because the key stands in no file,
    // and it names the path of the user's copy even though this test does not create that file.
    environment.writeShipped("style.conf", "[Layout]\nScrollBarSize=20\nLayerHeight=24\n");
    EXPECT_THAT(thrownText([&] { SettingService service(metrics); }),
                HasSubstr("ini file parameter invalid format(int) or undefined.\n\n[Note]\nfile=" +
                          (environment.data / "style.conf").string() + " section=Layout key=SettingItemHeight"));
}

// ---- the main ini -------------------------------------------------------------------

TEST_F(SettingServiceTest, FirstRunWritesTheMainIniWithEveryProjectDefault)
{
    // Makes sure the file compared below was written by this service and not left there by the
    // environment.
    ASSERT_FALSE(std::filesystem::exists(environment.mainIniPath()));
    {
        // The main ini is saved when the service is destroyed, so this block must close before the
        // file is read back.
        SettingService service(metrics);
        EXPECT_EQ(service.projectWidth, 1920);
        EXPECT_EQ(service.projectAudioRate, 44100);
        EXPECT_EQ(service.tempoBeatPerMinute, 120.0f);
        EXPECT_EQ(service.gridX, L"16,-16");
        ASSERT_NE(SettingService::getMainIni(), nullptr);
        EXPECT_TRUE(SettingService::getMainIni()->autoSave);
    }
    // The whole file is compared, which fixes its format: CRLF line ends, sections and keys in
    // sorted order, and floats with six decimals. HighDpiMode is saved with an empty value, not
    // with the default of 1 that the scaling assumes for it.
    EXPECT_EQ(SettingEnvironment::readFile(environment.mainIniPath()),
              "[Direct3D]\r\nHighDpiMode=\r\n"
              "[Edit]\r\n"
              "EnableEnterSubmit=0\r\n"
              "GridHeight=200\r\n"
              "GridRange=10000.000000\r\n"
              "GridStep=200.000000\r\n"
              "GridWidth=200\r\n"
              "GridX=16,-16\r\n"
              "GridY=16,-16\r\n"
              "ProjectAudioRate=44100\r\n"
              "ProjectHeight=1080\r\n"
              "ProjectVideoRate=30\r\n"
              "ProjectVideoScale=1\r\n"
              "ProjectWidth=1920\r\n"
              "TempoBeatPerMinute=120.000000\r\n"
              "TempoBeatTime=4\r\n"
              "TempoOffsetTime=0.000000\r\n");
    // The setting files are never written.
    EXPECT_FALSE(std::filesystem::exists(environment.data / "style.conf"));
    EXPECT_FALSE(std::filesystem::exists(environment.data / "system.conf"));
}

TEST_F(SettingServiceTest, MainIniKeepsEveryKeyItDoesNotOwn)
{
    // The input starts with a UTF-8 byte-order mark directly before the first section header, so
    // the mark must be skipped or [Window.edit] would not be recognised. ProjectWidth holds a
    // word: unlike a malformed HighDpiMode it does not stop construction, but falls back to 1920,
    // and that number replaces the word in the saved file.
    environment.writeFile(environment.mainIniPath(),
                          "\xEF\xBB\xBF[Window.edit]\r\nleft=0.25\r\n[Edit]\r\nProjectAudioRate=48000\r\n"
                          "ProjectWidth=wide\r\nCustom=kept\r\n[Plugin]\r\nlist=a,b\r\n");
    {
        SettingService service(metrics);
        EXPECT_EQ(service.projectAudioRate, 48000);
        EXPECT_EQ(service.projectWidth, 1920);
        // Project values are plain fields that are written back on destruction, so a change made
        // here reaches the file with no explicit save.
        service.gridStep = 0.5f;
    }
    const std::string saved = SettingEnvironment::readFile(environment.mainIniPath());
    EXPECT_THAT(saved, HasSubstr("[Window.edit]\r\nleft=0.25\r\n"));
    EXPECT_THAT(saved, HasSubstr("[Plugin]\r\nlist=a,b\r\n"));
    EXPECT_THAT(saved, HasSubstr("Custom=kept\r\n"));
    EXPECT_THAT(saved, HasSubstr("ProjectAudioRate=48000\r\n"));
    EXPECT_THAT(saved, HasSubstr("ProjectWidth=1920\r\n"));
    EXPECT_THAT(saved, HasSubstr("GridStep=0.500000\r\n"));
    // [Direct3D] was not in the input, yet it is saved and sorts before [Edit], so a file without
    // the mark begins with "[Di".
    EXPECT_EQ(saved.substr(0, 3), "[Di"); // no byte-order mark is written
}

TEST_F(SettingServiceTest, UnreadableMainIniIsReportedAndNeverOverwritten)
{
    // A link to itself exists but cannot be opened (permissions cannot be
    // taken away from root, which may run the tests).
    std::filesystem::create_symlink("vomira2.ini", environment.mainIniPath());
    {
        // The capture encloses the service's whole life, so the count of one error below covers
        // its destruction as well as its construction.
        LogCapture log;
        {
            SettingService service(metrics);
            // Switching autoSave off is what protects the file: the project defaults are in use at
            // this point, and saving them at exit would replace contents that were never read.
            EXPECT_FALSE(SettingService::getMainIni()->autoSave);
            EXPECT_EQ(service.projectWidth, 1920);
        }
        int errors = 0;
        for (const auto& line : log.lines()) {
            if (line.type != &System::Log::Type::error)
                continue;
            ++errors;
            EXPECT_EQ(line.function, "Setting::SettingService::System::System");
            EXPECT_THAT(line.message, HasSubstr("main ini file cannot be read; it is not written at exit. file=" +
                                                environment.mainIniPath().string()));
        }
        EXPECT_EQ(errors, 1);
    }
    // Both checks look at the link itself and do not follow it, which would fail on a loop. A save
    // that put a new file in its place would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(environment.mainIniPath()));
    EXPECT_EQ(std::filesystem::read_symlink(environment.mainIniPath()), "vomira2.ini");
}

TEST_F(SettingServiceTest, MainIniThatIsAFolderIsLeftAlone)
{
    // A folder is another thing that exists at the ini's path without being readable as a file.
    // Construction and destruction must both get through, and the emptiness check also shows that
    // no file was left inside it.
    std::filesystem::create_directory(environment.mainIniPath());
    {
        SettingService service(metrics);
    }
    EXPECT_TRUE(std::filesystem::is_directory(environment.mainIniPath()));
    EXPECT_TRUE(std::filesystem::is_empty(environment.mainIniPath()));
}

TEST_F(SettingServiceTest, OneServiceAtATime)
{
    EXPECT_EQ(SettingService::current(), nullptr);
    {
        SettingService service(metrics);
        EXPECT_EQ(SettingService::current(), &service);
        // The second constructor has to throw before it touches the shared pointers. Otherwise its
        // cleanup could clear them while the first service is still in use, which the next two
        // checks would show.
        EXPECT_THAT(thrownText([&] { SettingService second(metrics); }), HasSubstr("setting service already exists"));
        // The failed second service changed nothing of the first.
        EXPECT_EQ(SettingService::current(), &service);
        EXPECT_NE(SettingService::getMainIni(), nullptr);
    }
    EXPECT_EQ(SettingService::current(), nullptr);
    EXPECT_EQ(SettingService::getMainIni(), nullptr);
}

// ---- metrics ----------------------------------------------------------------------------

TEST_F(SettingServiceTest, MetricsAreTakenFromTheSourceAndKeptInRange)
{
    // Sizes of zero or below are raised to 1, so code that compares with or divides by them gets a
    // positive number. The caret blink time is exempt, because there 0 is a meaningful answer.
    metrics.dragWidth = 0;
    metrics.dragHeight = -2;
    metrics.screenWidth = 0;
    metrics.caretBlinkTime = 0; // the desktop does not blink the caret: no failure
    // The clock is read on both sides of the construction, so the start counter can be checked
    // against a range instead of an exact value. This relies on the counter being the steady clock
    // in nanoseconds, which matches the frequency of 1000000000 per second.
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    SettingService service(metrics);
    const auto after = std::chrono::steady_clock::now().time_since_epoch();
    EXPECT_EQ(service.keyRepeatDelay, 250);
    EXPECT_EQ(service.keyRepeatInterval, 33);
    EXPECT_EQ(service.caretBlinkTime, 0);
    EXPECT_EQ(service.dragWidth, 1);
    EXPECT_EQ(service.dragHeight, 1);
    EXPECT_EQ(service.doubleClickTime, 400);
    EXPECT_EQ(service.screenWidth, 1);
    EXPECT_EQ(service.screenHeight, 1440);
    EXPECT_EQ(service.physicalMemory, 8192);
    EXPECT_EQ(service.memoryLimit, 65536);
    EXPECT_EQ(service.counterFrequency, 1000000000);
    EXPECT_GE(service.startCounter, std::chrono::duration_cast<std::chrono::nanoseconds>(before).count());
    EXPECT_LE(service.startCounter, std::chrono::duration_cast<std::chrono::nanoseconds>(after).count());
}

TEST_F(SettingServiceTest, UnknownMemorySizeIsLoggedAndTakenAs16Gigabytes)
{
    // Names the query that the fake metrics let fail; the next line sets the error code it
    // returns. Unlike the metrics in the following test, a failure here does not stop
    // construction: the size falls back to 16 * 1024 = 16384 megabytes and one error is logged.
    metrics.failing = "memory";
    metrics.failure = ENOSYS;
    LogCapture log;
    SettingService service(metrics);
    EXPECT_EQ(service.physicalMemory, 16384);
    int errors = 0;
    for (const auto& line : log.lines()) {
        if (line.type != &System::Log::Type::error)
            continue;
        ++errors;
        // The code is translated and not copied: ENOSYS appears as 0x32 in the low half of the
        // HRESULT, while the text in brackets is the system's own message for the errno value.
        EXPECT_EQ(line.message,
                  "GlobalMemoryStatusEx() failed in Setting::SettingService::System::System() "
                  "[Function not implemented] (HRESULT: 0x80070032)");
    }
    EXPECT_EQ(errors, 1);
}

TEST_F(SettingServiceTest, AFailingMetricStopsConstructionNamingTheCallAndItsCode)
{
    // The code is the one the failed query returned, never what errno holds
    // afterwards (the fake leaves EACCES there).
    struct Case {
        const char* failing;
        int failure;
        const char* expected;
    };
    // Each row pairs a query with the full message expected for it. The last line of each message
    // is the C library's text for the errno value, so these strings depend on the platform. ENXIO
    // maps to 0x15, ERANGE to 0x0D and ENOMEM to 0x0E.
    const Case cases[] = {
        {"keyRepeatDelay", ENXIO,
         "SystemParametersInfo() failed.\n\n[Note]\nHRESULT: 0x80070015\n"
         "No such device or address"},
        {"keyRepeatInterval", ERANGE,
         "SystemParametersInfo() failed.\n\n[Note]\nHRESULT: 0x8007000D\n"
         "Numerical result out of range"},
        {"caretBlinkTime", ENXIO,
         "GetCaretBlinkTime() failed.\n\n[Note]\nHRESULT: 0x80070015\n"
         "No such device or address"},
        {"dragSize", ENOMEM, "GetSystemMetrics() failed.\n\n[Note]\nHRESULT: 0x8007000E\nCannot allocate memory"},
        {"screenSize", ENXIO, "GetSystemMetrics() failed.\n\n[Note]\nHRESULT: 0x80070015\nNo such device or address"},
        {"doubleClickTime", ENXIO,
         "GetDoubleClickTime() failed.\n\n[Note]\nHRESULT: 0x80070015\n"
         "No such device or address"},
    };
    for (const Case& item : cases) {
        // Several rows expect the same call name, for example both key repeat queries, so the
        // trace is what tells which row failed.
        SCOPED_TRACE(item.failing);
        metrics.failing = item.failing;
        metrics.failure = item.failure;
        EXPECT_EQ(thrownText([&] { SettingService service(metrics); }),
                  std::string(item.expected) + "\n\n[Place]\nSetting::SettingService::System::System()");
        // The main ini pointer must be cleared after each failure, or the next round of the loop
        // would start with remains of the last one.
        EXPECT_EQ(SettingService::getMainIni(), nullptr);
    }
    // A DPI that cannot be read matters only in High-DPI mode, where the
    // service's own construction reads it: with the mode 1, or without the
    // key (its default is 1).
    metrics.failing = "dpi";
    metrics.failure = ERANGE;
    environment.writeFile(environment.mainIniPath(), "[Direct3D]\nHighDpiMode=0\n");
    {
        // The DPI query is still set to fail, so merely getting through this construction shows
        // that the failure has no effect with the mode off.
        SettingService service(metrics);
    }
    // The [Place] line expected here names the service's own constructor, whereas the metrics
    // above fail inside System::System(). That difference shows at which stage the DPI is read.
    for (const char* ini : {"[Direct3D]\nHighDpiMode=1\n", "[Edit]\nEditResume=0\n"}) {
        environment.writeFile(environment.mainIniPath(), ini);
        EXPECT_EQ(thrownText([&] { SettingService service(metrics); }),
                  "GetDpiForSystem() failed.\n\n[Note]\nHRESULT: 0x8007000D\nNumerical result out of range"
                  "\n\n[Place]\nSetting::SettingService::SettingService()")
            << ini;
    }
}

} // namespace
