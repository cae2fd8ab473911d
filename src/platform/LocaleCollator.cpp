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

// The collator ignores spaces and punctuation; symbols (+, $, ©...) are
// taken out beforehand so they make no difference either.
QString withoutSymbols(std::wstring_view text)
{
    // Wide text is UTF-32 here.
    QString result = QString::fromUcs4(reinterpret_cast<const char32_t*>(text.data()), text.size());
    result.removeIf([](QChar c) {
        switch (c.category()) {
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            return true;
        default:
            return false;
        }
    });
    return result;
}

} // namespace

struct LocaleCollator::Impl {
    QCollator collator{collationLocale()};
};

LocaleCollator::LocaleCollator(bool numericOrder) : impl_(std::make_unique<Impl>())
{
    impl_->collator.setNumericMode(numericOrder);
    // Case-insensitive collation compares at the secondary strength, where
    // width and kana type differences are ignored as well.
    impl_->collator.setCaseSensitivity(Qt::CaseInsensitive);
    impl_->collator.setIgnorePunctuation(true);
}

LocaleCollator::~LocaleCollator() = default;

int LocaleCollator::compare(std::wstring_view left, std::wstring_view right) const
{
    return impl_->collator.compare(withoutSymbols(left), withoutSymbols(right));
}

} // namespace Platform
