#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace core {

// The runtime's case-insensitive comparison in its default locale: ASCII A-Z fold to a-z, every
// other byte is compared unsigned as it is, and the end of a text counts as the byte 0.
// Returns -1, 0 or +1.
int compareNoCase(QByteArrayView first, QByteArrayView second);

// A text as the runtime sees it: up to its first zero byte, if it holds one.
QByteArrayView untilZeroByte(QByteArrayView text);

// The fold itself, for code that compares many texts by a folded prefix.
inline unsigned char foldByte(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

} // namespace core
