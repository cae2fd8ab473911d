#include "platform/SystemMetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>

namespace Platform {

namespace {

// The style hints and screens exist only while a GUI application object does.
QGuiApplication* guiApplication()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) errno = ENXIO;
    return application;
}

QScreen* primaryScreen()
{
    if (guiApplication() == nullptr) return nullptr;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) errno = ENXIO;
    return screen;
}

int32_t clampToInt32(double value)
{
    if (!(value > 0.0)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lround(value));
}

} // namespace

bool SystemMetrics::keyboardRepeatDelay(int32_t& milliseconds)
{
    if (guiApplication() == nullptr) return false;
    // Qt 6.4 has no public query for the auto-repeat delay; 500 ms is what
    // GNOME, KDE and the Windows default setting use.
    milliseconds = 500;
    return true;
}

bool SystemMetrics::keyboardRepeatInterval(int32_t& milliseconds)
{
    if (guiApplication() == nullptr) return false;
    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    if (rate <= 0) {
        errno = ERANGE;
        return false;
    }
    milliseconds = 1000 / rate;
    return true;
}

bool SystemMetrics::caretBlinkTime(int32_t& milliseconds)
{
    if (guiApplication() == nullptr) return false;
    // Qt gives the whole on/off cycle; the caret timer toggles every half.
    const int cycle = QGuiApplication::styleHints()->cursorFlashTime();
    milliseconds = cycle > 0 ? cycle / 2 : 0;
    return true;
}

bool SystemMetrics::dragSize(int32_t& width, int32_t& height)
{
    if (guiApplication() == nullptr) return false;
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    width = distance;
    height = distance;
    return true;
}

bool SystemMetrics::doubleClickTime(int32_t& milliseconds)
{
    if (guiApplication() == nullptr) return false;
    milliseconds = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return true;
}

bool SystemMetrics::primaryScreenSize(int32_t& width, int32_t& height)
{
    QScreen* screen = primaryScreen();
    if (screen == nullptr) return false;
    const QSize size = screen->size();
    const double ratio = screen->devicePixelRatio();
    width = clampToInt32(size.width() * ratio);
    height = clampToInt32(size.height() * ratio);
    return true;
}

bool SystemMetrics::physicalMemory(uint64_t& kilobytes)
{
    errno = 0;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        if (errno == 0) errno = ENOSYS;
        return false;
    }
    kilobytes = static_cast<uint64_t>(pages) * (static_cast<uint64_t>(pageSize) / 1024u);
    return true;
}

bool SystemMetrics::systemDpi(int32_t& dpi)
{
    QScreen* screen = primaryScreen();
    if (screen == nullptr) return false;
    // Qt scales logical pixels by the device pixel ratio; the device DPI is
    // what the interface sizes are scaled to.
    dpi = clampToInt32(screen->logicalDotsPerInch() * screen->devicePixelRatio());
    if (dpi <= 0) {
        errno = ERANGE;
        return false;
    }
    return true;
}

} // namespace Platform
