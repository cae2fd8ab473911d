/*
 * Shows a system tray icon with a message balloon through Qt. The first add() makes the icon and
 * registers it for deletion with the application object; remove() only hides it, so a later add()
 * shows the same one again. create() yields nothing unless a QApplication is running.
 */
#include "platform/TrayIcon.h"

#include "platform/Application.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace Platform {

namespace {

// The program's icon: the application's when it has one, else a plain mark.
QIcon programIcon()
{
    QIcon icon = QApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    QPixmap mark(32, 32);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x30, 0x60, 0xC0));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(2, 2, 28, 28, 6, 6);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(mark);
}

class QtTrayIcon final : public TrayIcon {
public:
    ~QtTrayIcon() override { delete icon_.data(); }

    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

    void add(const std::wstring& title, const std::wstring& text) override
    {
        if (icon_ == nullptr) {
            icon_ = new QSystemTrayIcon(programIcon());
            Application::deleteWithApplication(icon_.data());
        }
        icon_->show();
        icon_->showMessage(QString::fromStdWString(title), QString::fromStdWString(text), QSystemTrayIcon::Information);
    }

    void remove() override
    {
        // Without an icon, because add() never ran or the application object took it along, there
        // is nothing to hide.
        if (icon_ != nullptr)
            icon_->hide();
    }

private:
    QPointer<QSystemTrayIcon> icon_;
};

} // namespace

std::unique_ptr<TrayIcon> TrayIcon::create()
{
    if (!Application::exists() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return std::make_unique<QtTrayIcon>();
}

} // namespace Platform
