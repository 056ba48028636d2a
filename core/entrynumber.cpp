#include "core/entrynumber.h"

namespace core {

QByteArray formatEntryNumber(qint32 number, qint32 style)
{
    const QByteArray digits = QByteArray::number(number);
    QByteArray text;
    if (style & numberStyleHash)
        text += '#';
    // A minus sign counts as one of the five places.
    if ((style & numberStyleZeroFill) && digits.size() < 5)
        text += QByteArray(5 - digits.size(), '0');
    text += digits;
    return text;
}

} // namespace core
