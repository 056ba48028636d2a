#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace core {

// Bits of the entry number style.
inline constexpr qint32 numberStyleHash = 1;     // the text begins with "#"
inline constexpr qint32 numberStyleZeroFill = 4; // zeros in front of the digits up to five places

// The entry number text of `number` in `style`, for every 32-bit value.
QByteArray formatEntryNumber(qint32 number, qint32 style);

// The largest number the entry numbers go up to.
inline constexpr qint32 largestEntryNumber = 9999999;

// The number that `id` carries when it is exactly the text the numbering makes for a number
// from 0 to largestEntryNumber in the program's style ("#" and five digits, or more digits
// without zeros in front); nothing for any other text.
std::optional<qint32> entryNumberValue(QByteArrayView id);

// The number after `number`, wrapping as a 32-bit two's-complement sum.
inline qint32 nextNumberAfter(qint32 number)
{
    return static_cast<qint32>(static_cast<quint32>(number) + 1u);
}

} // namespace core
