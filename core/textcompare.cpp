#include "core/textcompare.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace core {

QByteArrayView untilZeroByte(QByteArrayView text)
{
    if (text.isEmpty())
        return text;
    const auto *zero = static_cast<const char *>(std::memchr(text.data(), 0, size_t(text.size())));
    return zero ? text.first(zero - text.data()) : text;
}

int compareNoCase(QByteArrayView first, QByteArrayView second)
{
    const auto *a = reinterpret_cast<const unsigned char *>(first.data());
    const auto *b = reinterpret_cast<const unsigned char *>(second.data());
    const qsizetype common = std::min(first.size(), second.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a[i] == b[i]) {
            if (a[i] == 0)
                return 0; // both texts end here, as the runtime sees them
            continue;
        }
        const unsigned char fa = foldByte(a[i]);
        const unsigned char fb = foldByte(b[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    // The shorter text has reached its end, which counts as the byte 0.
    if (first.size() == second.size())
        return 0;
    if (first.size() < second.size())
        return b[common] == 0 ? 0 : -1;
    return a[common] == 0 ? 0 : 1;
}

} // namespace core
