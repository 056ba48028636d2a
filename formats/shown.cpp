#include "formats/shown.h"

#include "core/codepage.h"
#include "core/localnames.h"

#include <algorithm>
#include <array>

namespace formats {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// "\x00" to "\x9f", made once.
const std::array<std::array<char, 4>, 0xA0> &hexEscapes()
{
    static const auto escapes = [] {
        static const char hex[] = "0123456789abcdef";
        std::array<std::array<char, 4>, 0xA0> all{};
        for (size_t c = 0; c < all.size(); ++c)
            all[c] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
        return all;
    }();
    return escapes;
}

const QString ellipsis = QStringLiteral(u"…");

} // namespace

QByteArrayView escapeOf(char16_t c, Backslashes backslashes)
{
    switch (c) {
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case 0:
        return "\\0";
    case '\\':
        return backslashes == Backslashes::escaped ? QByteArrayView("\\\\") : QByteArrayView();
    default:
        break;
    }
    if (!isControl(c))
        return {};
    return QByteArrayView(hexEscapes()[c].data(), 4);
}

QString shownText(QStringView text, Backslashes backslashes)
{
    // Bytes of a name that are not UTF-8 are shown as core shows them in names.
    const QString named = core::shownName(text.toString());
    const auto escape = [backslashes](QChar c) {
        return c.unicode() < 0xA0 ? escapeOf(c.unicode(), backslashes) : QByteArrayView();
    };
    if (std::all_of(named.begin(), named.end(), [&](QChar c) { return escape(c).isEmpty(); }))
        return named;
    QString shown;
    shown.reserve(named.size() + 8);
    for (const QChar c : named) {
        if (const QByteArrayView escaped = escape(c); !escaped.isEmpty())
            shown += QLatin1String(escaped);
        else
            shown += c;
    }
    return shown;
}

ByteTable shownBytes(const core::CodePage &codePage)
{
    ByteTable table(codePage);
    for (int b = 0; b < 256; ++b) {
        const char16_t c = codePage.toCharacter(static_cast<char>(b));
        const QByteArrayView escape =
            c < 0xA0 ? escapeOf(c, Backslashes::escaped) : QByteArrayView();
        if (!escape.isEmpty())
            table.escape(static_cast<char>(b), escape);
    }
    return table;
}

namespace {

// The first characters of a text of `bytes` bytes, quoted; "…" and the length when they are
// not all of it.
QString quoted(QStringView head, bool whole, qint64 bytes)
{
    if (whole && head.size() <= quotedCharacters)
        return QLatin1Char('"') + shownText(head, Backslashes::escaped) + QLatin1Char('"');
    qsizetype cut = std::min(head.size(), quotedCharacters);
    if (cut < head.size() && head[cut - 1].isHighSurrogate())
        --cut; // a character is not split
    return QLatin1Char('"') + shownText(head.first(cut), Backslashes::escaped) + ellipsis +
           QStringLiteral("\" (%1 bytes)").arg(bytes);
}

} // namespace

QString quotedText(QStringView text)
{
    return quoted(text, true, text.size() <= quotedCharacters ? 0 : text.toUtf8().size());
}

QString quotedUtf8(QByteArrayView utf8)
{
    // Only the start is decoded: an input text may be of any length.
    qsizetype cut = std::min<qsizetype>(utf8.size(), 4 * quotedCharacters + 4);
    while (cut < utf8.size() && cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return quoted(QString::fromUtf8(utf8.first(cut)), cut == utf8.size(), utf8.size());
}

} // namespace formats
