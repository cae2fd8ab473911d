#include "platform/CaseFolding.h"

#include <QChar>

namespace Platform {

char32_t foldCase(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return (codePoint >= U'A' && codePoint <= U'Z') ? codePoint - U'A' + U'a' : codePoint;
    }
    if (codePoint > 0x10FFFF)
        return codePoint;
    // Qt's table is the simple (one-to-one) folding of the Unicode data.
    return QChar::toCaseFolded(codePoint);
}

} // namespace Platform
