#include "platform/SystemMetrics.h"

#include <QCursor>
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
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

QScreen* primaryScreen()
{
    return guiApplication() == nullptr ? nullptr : QGuiApplication::primaryScreen();
}

int32_t clampToInt32(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lround(value));
}

} // namespace

int SystemMetrics::keyboardRepeatDelay(int32_t& milliseconds)
{
    if (guiApplication() == nullptr)
        return ENXIO;
    // Qt 6.4 has no public query for the auto-repeat delay; 500 ms is what
    // GNOME, KDE and the Windows default setting use.
    milliseconds = 500;
    return 0;
}

int SystemMetrics::keyboardRepeatInterval(int32_t& milliseconds)
{
    if (guiApplication() == nullptr)
        return ENXIO;
    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    if (rate <= 0)
        return ERANGE;
    milliseconds = 1000 / rate;
    return 0;
}

int SystemMetrics::caretBlinkTime(int32_t& milliseconds)
{
    if (guiApplication() == nullptr)
        return ENXIO;
    // Qt gives the whole on/off cycle; the caret timer toggles every half.
    const int cycle = QGuiApplication::styleHints()->cursorFlashTime();
    milliseconds = cycle > 0 ? cycle / 2 : 0;
    return 0;
}

int SystemMetrics::dragSize(int32_t& width, int32_t& height)
{
    if (guiApplication() == nullptr)
        return ENXIO;
    const int distance = QGuiApplication::styleHints()->startDragDistance();
    width = distance;
    height = distance;
    return 0;
}

int SystemMetrics::doubleClickTime(int32_t& milliseconds)
{
    if (guiApplication() == nullptr)
        return ENXIO;
    milliseconds = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return 0;
}

int SystemMetrics::primaryScreenSize(int32_t& width, int32_t& height)
{
    QScreen* screen = primaryScreen();
    if (screen == nullptr)
        return ENXIO;
    const QSize size = screen->size();
    const double ratio = screen->devicePixelRatio();
    width = clampToInt32(size.width() * ratio);
    height = clampToInt32(size.height() * ratio);
    return 0;
}

int SystemMetrics::cursorPosition(int32_t& x, int32_t& y)
{
    if (guiApplication() == nullptr)
        return ENXIO;
    const QPoint point = QCursor::pos();
    x = point.x();
    y = point.y();
    return 0;
}

int SystemMetrics::physicalMemory(uint64_t& kilobytes)
{
    // sysconf leaves errno alone for a limit it does not know.
    errno = 0;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return errno != 0 ? errno : ENOSYS;
    kilobytes = static_cast<uint64_t>(pages) * (static_cast<uint64_t>(pageSize) / 1024u);
    return 0;
}

int SystemMetrics::systemDpi(int32_t& dpi)
{
    QScreen* screen = primaryScreen();
    if (screen == nullptr)
        return ENXIO;
    // Qt scales logical pixels by the device pixel ratio; the device DPI is
    // what the interface sizes are scaled to.
    const int32_t value = clampToInt32(screen->logicalDotsPerInch() * screen->devicePixelRatio());
    if (value <= 0)
        return ERANGE;
    dpi = value;
    return 0;
}

} // namespace Platform
