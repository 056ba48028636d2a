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

std::optional<qint32> entryNumberValue(QByteArrayView id)
{
    // "#00000" to "#99999", then "#100000" to "#2147483647".
    if (id.size() < 6 || id.size() > 11 || id[0] != '#' || (id.size() > 6 && id[1] == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : id.sliced(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

} // namespace core
