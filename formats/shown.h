#pragma once

#include "formats/output.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace core {
class CodePage;
}

namespace formats {

// Texts as a terminal shows them: what a user's file holds must never reach a terminal as a
// control sequence (a title, a colour, a cleared screen). Every human-readable output goes
// through here; the machine formats (JSON, CSV, TSV, HTML, catalogues) stay byte-exact.
//
// The rule: every control character, C0 (U+0000 to U+001F), DEL (U+007F) and C1 (U+0080 to
// U+009F), is shown as an escape: tab, line feed, carriage return and the zero byte as \t, \n,
// \r and \0, any other as \xHH (ESC is \x1b). A byte of a name that is not UTF-8 (see
// core/localnames.h) is \xHH as well.
enum class Backslashes
{
    asTheyAre, // messages: names and our own words, where a backslash is rarely anything else
    escaped,   // a quoted text, where every escape must read back unambiguously: "\\"
};

QString shownText(QStringView text, Backslashes backslashes = Backslashes::asTheyAre);

// The escape of one character (Unicode code point below U+0100), or nothing when it stands for
// itself. The one place that says how a character is escaped.
QByteArrayView escapeOf(char16_t character, Backslashes backslashes);

// The rule as a byte table for catalogue texts of a code page, with backslashes escaped: one
// table look-up a byte, for outputs of millions of texts.
ByteTable shownBytes(const core::CodePage &codePage);

// At most this many characters of an input text are quoted in a message or a finding.
inline constexpr qsizetype quotedCharacters = 60;

// An input text as a message quotes it: in quotes, escaped, at most 60 characters, then "…" and
// the text's length in bytes (UTF-8): "XXXX…" (10000000 bytes).
QString quotedText(QStringView text);
QString quotedUtf8(QByteArrayView utf8);
// A catalogue text of `size` bytes of which `head` is the start (one byte a character), the same
// way, written to `out` (an Output, or anything with its write()) through `shown` (made by
// shownBytes).
template <class Sink>
void appendQuoted(Sink &out, QByteArrayView head, qint64 size, const ByteTable &shown)
{
    out.write("\"", 1);
    shown.append(out, head.first(std::min<qint64>(head.size(), quotedCharacters)));
    if (size > quotedCharacters) {
        char number[24];
        const auto written = std::to_chars(std::begin(number), std::end(number), size);
        out.write("\xE2\x80\xA6\" (", 6);
        out.write(number, written.ptr - number);
        out.write(" bytes)", 7);
    } else {
        out.write("\"", 1);
    }
}

} // namespace formats
