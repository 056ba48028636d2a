/*
 * Converts file names between raw bytes and QString, giving each byte outside valid UTF-8 a code
 * unit of its own. decodeLocalName() uses validSequence() to gather the longest run it can convert
 * at once, then escapes the single byte that stopped it. encodeLocalName() and shownName() find
 * such units with isEscape() and turn them into a byte or into printable text.
 */
#include "core/localnames.h"

#include <algorithm>

namespace core {

namespace {

constexpr char16_t escapeBase = 0xDC00;

bool isEscape(QChar c)
{
    return c.unicode() >= escapeBase + 0x80 && c.unicode() <= escapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there begins none.
qsizetype validSequence(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which exclude overlong forms,
    unsigned char high = 0xBF; // surrogates and code points beyond U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // ED A0 80, for one, would be the surrogate U+D800: its second byte is above 9F, so it is
        // refused.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // A continuation byte (80 to BF) cannot lead, C0 and C1 could only begin overlong forms,
        // and F5 and up lie beyond U+10FFFF.
        return 0;
    }
    // The size is tested first, so a sequence cut off at the end is never read past it.
    if (bytes.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QString decodeLocalName(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype valid = 0;
        for (qsizetype n; at + valid < bytes.size() && (n = validSequence(bytes, at + valid)) > 0;)
            valid += n;
        name += QString::fromUtf8(bytes.sliced(at, valid));
        at += valid;
        // Only one byte is escaped before the search resumes: a final E2 82 becomes U+DCE2 U+DC82.
        if (at < bytes.size()) {
            name +=
                QChar(static_cast<char16_t>(escapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
        }
    }
    return name;
}

QByteArray encodeLocalName(const QString &name)
{
    if (isFaithfulName(name))
        return name.toUtf8();
    QByteArray bytes;
    qsizetype run = 0;
    // The extra step at i == size writes out the text after the last escape.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isEscape(name[i]))
            continue;
        bytes += QStringView(name).sliced(run, i - run).toUtf8();
        if (i < name.size())
            bytes += static_cast<char>(name[i].unicode() - escapeBase);
        run = i + 1;
    }
    return bytes;
}

bool isFaithfulName(const QString &name)
{
    return std::none_of(name.begin(), name.end(), isEscape);
}

QString shownName(const QString &name)
{
    if (isFaithfulName(name))
        return name;
    QString shown;
    for (const QChar c : name) {
        if (isEscape(c))
            shown += QLatin1String("\\x") + QString::number(c.unicode() - escapeBase, 16).toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace core
