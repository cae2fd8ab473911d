#include "platform/LocaleCollator.h"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace Platform {

namespace {

// Qt's collator only compares code points for the C locale, with no numbers
// and no folding: the C (POSIX) locale sorts as English here.
QLocale collationLocale()
{
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

} // namespace

struct LocaleCollator::Impl {
    QCollator collator{collationLocale()};
};

LocaleCollator::LocaleCollator() : impl_(std::make_unique<Impl>())
{
    impl_->collator.setNumericMode(true);
    // Case-insensitive collation compares at the secondary strength, where
    // width and kana type differences are ignored as well.
    impl_->collator.setCaseSensitivity(Qt::CaseInsensitive);
    impl_->collator.setIgnorePunctuation(true);
}

LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::wstring_view left, std::wstring_view right) const
{
    // Wide text is UTF-32 here.
    const QString leftText = QString::fromUcs4(reinterpret_cast<const char32_t*>(left.data()), left.size());
    const QString rightText = QString::fromUcs4(reinterpret_cast<const char32_t*>(right.data()), right.size());
    return impl_->collator.compare(leftText, rightText);
}

} // namespace Platform
