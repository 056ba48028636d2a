#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <limits>
#include <optional>

namespace core {

// Bits of the entry number style.
inline constexpr qint32 numberStyleHash = 1;     // the text begins with "#"
inline constexpr qint32 numberStyleZeroFill = 4; // zeros in front of the digits up to five places

// The entry number text of `number` in `style`, for every 32-bit value.
QByteArray formatEntryNumber(qint32 number, qint32 style);

// The largest number the numbering gives: the largest 32-bit number.
inline constexpr qint32 largestEntryNumber = std::numeric_limits<qint32>::max();

// The number that `id` carries when it is exactly the text the numbering makes for a number
// from 0 to the largest 32-bit number in the program's style ("#" and five digits, or more
// digits without zeros in front); nothing for any other text. The load, merge and check all
// read IDs by this one rule; inline, since `check` reads every ID with it.
inline std::optional<qint32> entryNumberValue(QByteArrayView id)
{
    // "#00000" to "#99999", then "#100000" to "#2147483647".
    if (id.size() < 6 || id.size() > 11 || id[0] != '#' || (id.size() > 6 && id[1] == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : id.sliced(1)) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
        if (digit > 9)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (value > largestEntryNumber)
        return std::nullopt;
    return static_cast<qint32>(value);
}

// The number after `number`, wrapping as a 32-bit two's-complement sum.
inline qint32 nextNumberAfter(qint32 number)
{
    return static_cast<qint32>(static_cast<quint32>(number) + 1u);
}

// Where the numbering goes on after a catalogue of `count` rows whose IDs carry numbers up to
// `highest`: after the count, and after every number its rows carry.
inline qint32 numberAfterCatalogue(qint32 count, qint32 highest)
{
    const qint32 next = nextNumberAfter(count);
    return highest >= next ? nextNumberAfter(highest) : next;
}

// The counter of the next number reads the smallest 32-bit number only once it has passed the
// largest: after giving it, or after a load whose rows carry it (the count plus 1 wraps there
// too when the count is the largest, but such a load always goes on after its rows' highest
// number). Then no number is left, and one more would repeat numbers already given.
inline constexpr qint32 noNumberLeft = std::numeric_limits<qint32>::min();

// How many numbers the counter at `next` can still give.
inline qint64 numbersLeft(qint32 next)
{
    return next == noNumberLeft ? 0 : qint64(largestEntryNumber) - next + 1;
}

} // namespace core
