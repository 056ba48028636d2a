#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace platform {

// The runtime's case-insensitive comparison in its default locale: ASCII A-Z fold to a-z, every
// other byte is compared unsigned as it is, and the end of a text counts as the byte 0.
// Returns -1, 0 or +1.
int compareNoCase(QByteArrayView first, QByteArrayView second);

// The fold itself, for code that compares many texts by a folded prefix.
inline unsigned char foldByte(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The part of a text that compareNoCase sees: everything before its first zero byte.
QByteArrayView comparedPart(QByteArrayView text);

// Bytes 8 * index to 8 * index + 7 of a compared part, folded, as a big-endian number with the
// bytes past its end as 0. Texts compare as their chunks do, chunk by chunk, up to the first
// chunk that holds their end.
quint64 foldedChunk(QByteArrayView part, qsizetype index);

} // namespace platform
