/*
 * Opens a folder or a web address through QDesktopServices, unless an opener is installed, which
 * then receives the target instead.
 */
#include "platform/DesktopLauncher.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <utility>

namespace Platform {

namespace {

DesktopLauncher::Opener& installedOpener()
{
    static DesktopLauncher::Opener opener;
    return opener;
}

void open(const std::wstring& target, bool webAddress)
{
    if (const DesktopLauncher::Opener& opener = installedOpener()) {
        opener(target, webAddress);
        return;
    }
    const QString text = QString::fromStdWString(target);
    // A path needs fromLocalFile: parsed as a plain QUrl, the drive letter of C:/Data would be
    // taken for the scheme.
    QDesktopServices::openUrl(webAddress ? QUrl(text) : QUrl::fromLocalFile(text));
}

} // namespace

void DesktopLauncher::openFolder(const std::wstring& path)
{
    open(path, false);
}

void DesktopLauncher::openWebPage(const std::wstring& address)
{
    open(address, true);
}

void DesktopLauncher::setOpener(Opener opener)
{
    installedOpener() = std::move(opener);
}

} // namespace Platform
