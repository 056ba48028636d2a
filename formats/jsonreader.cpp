// The JSON import, on Boost.JSON's event parser: strict RFC 8259 (no comments, no trailing
// commas, UTF-8 checked), fed the input piece by piece, so memory stays that of one row.

#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/importers.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"
#include "formats/shown.h"

#include <boost/json/basic_parser_impl.hpp>

#include <QString>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

namespace {

using boost::json::error_code;
using boost::json::string_view;

// Turns the parser's events into rows. An event that does not fit the shape
// [{"key": "text", ...}, ...] stops the parser with a message of ours.
class RowHandler
{
public:
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);

    RowHandler(const FieldMap &fields, TextEncoder &encoder, RowSink &rows)
        : m_fields(fields), m_mapped(!fields.isEmpty()), m_encoder(encoder), m_rows(rows)
    {}

    const QString &message() const { return m_message; }
    // The parser is taken past a row that is not one, to where a chunk of a longer input
    // begins; then the rows before it are counted as `rowsBefore`.
    void setPassingOver(bool passing) { m_passingOver = passing; }
    void setRow(qint64 row) { m_row = row; }
    bool zeroByte() const { return m_zeroByte; }
    qint64 row() const { return m_row; }

    bool on_document_begin(error_code &) { return true; }
    bool on_document_end(error_code &) { return true; }
    bool on_array_begin(error_code &ec)
    {
        if (m_state != State::top)
            return fail(ec, QStringLiteral("row %1 is an array, not an object").arg(m_row + 1));
        m_state = State::rows;
        return true;
    }
    bool on_array_end(std::size_t, error_code &)
    {
        m_state = State::done;
        return true;
    }
    bool on_object_begin(error_code &ec)
    {
        if (m_state == State::top)
            return notRows(ec, QStringLiteral("an object"));
        if (m_state != State::rows)
            return notText(ec);
        m_state = State::key;
        m_present = 0;
        for (std::string &text : m_texts)
            text.clear();
        return true;
    }
    bool on_object_end(std::size_t, error_code &)
    {
        std::array<QByteArrayView, 8> texts;
        for (size_t c = 0; c < texts.size(); ++c)
            texts[c] = QByteArrayView(m_texts[c].data(), qsizetype(m_texts[c].size()));
        if (!m_passingOver)
            m_rows.append(m_encoder.encodeRow(texts, m_encoded));
        ++m_row;
        m_state = State::rows;
        return true;
    }
    bool on_key_part(string_view s, std::size_t, error_code &)
    {
        m_key.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code &ec)
    {
        // Most keys come whole; the bytes are matched as they are.
        std::string_view key(s.data(), s.size());
        if (!m_key.empty()) {
            m_key.append(s.data(), s.size());
            key = m_key;
        }
        std::optional<int> column;
        for (int c = 0; c < core::columnCount; ++c) {
            if (key == jsonKeys[static_cast<size_t>(c)]) {
                column = c;
                break;
            }
        }
        // The key's name only where a message or --map and --drop need it.
        QString name;
        if (!column || m_mapped || (m_present & (1u << *column))) {
            name = QString::fromUtf8(key.data(), qsizetype(key.size()));
            if (const std::optional<int> mapped = m_fields.find(name))
                column = *mapped;
        }
        m_key.clear();
        if (column == FieldMap::dropped) {
            m_column = FieldMap::dropped;
            m_droppedKey = name;
            m_state = State::value;
            return true;
        }
        if (!column)
            return fail(
                ec, QStringLiteral("row %1: unknown key %2").arg(m_row + 1).arg(quotedText(name)));
        if (m_present & (1u << *column)) {
            const QString &first = m_keyOf[static_cast<size_t>(*column)];
            if (!m_mapped || first == name)
                return fail(ec, QStringLiteral("row %1: the key %2 stands twice")
                                    .arg(m_row + 1)
                                    .arg(quotedText(name)));
            // Two keys sent into one column, at least one by a --map.
            const auto named = [this](const QString &which) {
                const QString said = m_fields.said(which);
                return said.isEmpty()
                           ? quotedText(which)
                           : QStringLiteral("%1 (%2)").arg(quotedText(which), shownText(said));
            };
            return fail(ec, QStringLiteral("row %1: the keys %2 and %3 both go into the column "
                                           "\"%4\"")
                                .arg(m_row + 1)
                                .arg(named(first), named(name), columnTitle(*column)));
        }
        m_present |= 1u << *column;
        if (m_mapped)
            m_keyOf[static_cast<size_t>(*column)] = name;
        m_column = *column;
        m_state = State::value;
        return true;
    }
    bool on_string_part(string_view s, std::size_t, error_code &ec)
    {
        if (m_state == State::top)
            return notRows(ec, QStringLiteral("a string"));
        if (m_state != State::value)
            return notObject(ec);
        if (std::memchr(s.data(), 0, s.size())) {
            m_zeroByte = true;
            return fail(ec, QStringLiteral("row %1, \"%2\": the text holds a zero byte (\\u0000), "
                                           "which no text of a catalogue can hold")
                                .arg(m_row + 1)
                                .arg(keyName()));
        }
        if (m_column != FieldMap::dropped)
            m_texts[static_cast<size_t>(m_column)].append(s.data(), s.size());
        return true;
    }
    bool on_string(string_view s, std::size_t n, error_code &ec)
    {
        if (!on_string_part(s, n, ec))
            return false;
        m_state = State::key;
        return true;
    }
    bool on_number_part(string_view, error_code &ec)
    {
        return scalar(ec, QStringLiteral("a number"));
    }
    bool on_int64(std::int64_t, string_view, error_code &ec)
    {
        return scalar(ec, QStringLiteral("a number"));
    }
    bool on_uint64(std::uint64_t, string_view, error_code &ec)
    {
        return scalar(ec, QStringLiteral("a number"));
    }
    bool on_double(double, string_view, error_code &ec)
    {
        return scalar(ec, QStringLiteral("a number"));
    }
    bool on_bool(bool, error_code &ec) { return scalar(ec, QStringLiteral("true or false")); }
    // The parser refused a value before handing it over: a number beyond any double, or a
    // list or object nested deeper than rows go. Where a row's text belongs, it is not one.
    std::optional<QString> notTextHere() const
    {
        if (m_state != State::value)
            return std::nullopt;
        return notTextMessage();
    }
    bool on_null(error_code &ec) { return scalar(ec, QStringLiteral("null")); }
    // Comments are refused by the parser's options before they reach here.
    bool on_comment_part(string_view, error_code &) { return true; }
    bool on_comment(string_view, error_code &) { return true; }

private:
    enum class State
    {
        top,
        rows,
        key,
        value,
        done,
    };

    bool fail(error_code &ec, QString message)
    {
        m_message = std::move(message);
        ec = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
        return false;
    }
    bool notRows(error_code &ec, const QString &what)
    {
        return fail(ec, QStringLiteral("the document is %1, not a list of rows (an array of "
                                       "objects)")
                            .arg(what));
    }
    bool notObject(error_code &ec)
    {
        return fail(ec, QStringLiteral("row %1 is not an object").arg(m_row + 1));
    }
    QString notTextMessage() const
    {
        return QStringLiteral("row %1, \"%2\": not a string").arg(m_row + 1).arg(keyName());
    }
    bool notText(error_code &ec) { return fail(ec, notTextMessage()); }
    bool scalar(error_code &ec, const QString &what)
    {
        if (m_state == State::top)
            return notRows(ec, what);
        if (m_state == State::value)
            return notText(ec);
        return notObject(ec);
    }

    // The key of the value at hand, as the messages name it.
    QString keyName() const
    {
        if (m_column == FieldMap::dropped)
            return m_droppedKey;
        return QLatin1String(jsonKeys[static_cast<size_t>(m_column)]);
    }

    const FieldMap &m_fields;
    const bool m_mapped; // --map or --drop said something
    TextEncoder &m_encoder;
    RowSink &m_rows;
    QString m_droppedKey;
    State m_state = State::top;
    int m_column = 0;
    unsigned m_present = 0;
    std::array<QString, core::columnCount> m_keyOf; // with --map or --drop: the key of each column
    qint64 m_row = 0;
    std::array<std::string, 8> m_texts;
    std::string m_key;
    std::vector<char> m_encoded;
    QString m_message;
    bool m_zeroByte = false;
    bool m_passingOver = false;
};

// What the parser found wrong, in our words, from the bytes where it stopped.
QString describe(const error_code &ec, QByteArrayView bytes, qsizetype at)
{
    namespace E = boost::json;
    if (ec == E::error::incomplete)
        return QStringLiteral("the input ends inside the document");
    if (ec == E::error::extra_data)
        return QStringLiteral("more follows the end of the document");
    if (ec == E::error::illegal_leading_surrogate || ec == E::error::illegal_trailing_surrogate ||
        ec == E::error::expected_utf16_escape)
        return QStringLiteral("a \\u escape gives half of a UTF-16 pair without the other");
    if (ec == E::error::expected_hex_digit)
        return QStringLiteral("a \\u escape needs four hexadecimal digits");
    if (ec == E::error::too_deep)
        return QStringLiteral("a row's value is not a string");
    if (at >= bytes.size())
        return QStringLiteral("the input ends inside the document");
    // A "\uD8xx" without its "\uDCxx" is reported as a plain syntax error after it.
    if (at >= 6 && bytes[at - 6] == '\\' && bytes[at - 5] == 'u' && (bytes[at - 4] | 0x20) == 'd' &&
        std::memchr("89abAB", bytes[at - 3], 6))
        return QStringLiteral("a \\u escape gives half of a UTF-16 pair without the other");
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const QString hex = byteName(bytes[at]);
    if (byte < 0x20)
        return QStringLiteral("the control character %1 stands unescaped").arg(hex);
    if (byte >= 0x80) {
        qsizetype complete = 0;
        if (invalidUtf8At(bytes.sliced(at, std::min<qsizetype>(4, bytes.size() - at)), false,
                          &complete) == 0)
            return QStringLiteral("not valid UTF-8 (the byte %1)").arg(hex);
        return QStringLiteral("a character that JSON does not allow here");
    }
    if (at > 0 && bytes[at - 1] == '\\')
        return QStringLiteral("%1 is not an escape of JSON")
            .arg(quotedUtf8(bytes.sliced(at - 1, 2)));
    return QStringLiteral("\"%1\" does not belong here")
        .arg(QString::fromLatin1(QByteArrayView(bytes.data() + at, 1)));
}

// Where to end the bytes handed to the parser, so that no escape and no UTF-8 sequence is cut
// between two pieces: then the parser's offset of a fault is exact and describe() sees the
// whole of it. The rest is handed over with the next piece.
qsizetype safeSplit(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype i = n; i > 0 && n - i < 64; --i) {
        const auto c = static_cast<unsigned char>(bytes[i - 1]);
        if (c < 0x80 && c != '\\' && c != 'u' && !std::isxdigit(c))
            return i;
    }
    for (qsizetype i = n; i > 0 && n - i < 4; --i) {
        if ((static_cast<unsigned char>(bytes[i - 1]) & 0xC0) != 0x80)
            return i - 1; // before a lead byte
    }
    return n;
}

// The "\uD800" to "\uDFFF" before `at` whose pair is missing.
qsizetype surrogateEscape(QByteArrayView bytes, qsizetype at)
{
    for (qsizetype i = std::min(at, bytes.size() - 6); i >= 0 && at - i <= 12; --i) {
        if (bytes[i] == '\\' && bytes[i + 1] == 'u' && (bytes[i + 2] | 0x20) == 'd' &&
            std::memchr("89abcdefABCDEF", bytes[i + 3], 14))
            return i;
    }
    return at;
}

// The offset of the first byte that is not a hexadecimal digit after the "\u" before `at`.
qsizetype badHexDigit(QByteArrayView bytes, qsizetype at)
{
    for (qsizetype u = at; u >= 1 && at - u < 6; --u) {
        if (bytes[u] == 'u' && bytes[u - 1] == '\\') {
            qsizetype i = u + 1;
            while (i < bytes.size() && i < u + 5 &&
                   std::isxdigit(static_cast<unsigned char>(bytes[i])))
                ++i;
            return i;
        }
    }
    return at;
}

// Whether the byte at `i` stands for itself: it follows no backslash, or an even run of them.
bool unescaped(QByteArrayView bytes, qsizetype i)
{
    qsizetype backslashes = 0;
    while (i - backslashes > 0 && bytes[i - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 0;
}

// The "\u0000" that stopped the reading at `at`, within the string that holds it.
qsizetype zeroEscape(QByteArrayView bytes, qsizetype at)
{
    for (qsizetype i = std::min(at, bytes.size() - 6); i >= 0; --i) {
        if (bytes.sliced(i, 6) == "\\u0000" && unescaped(bytes, i))
            return i;
    }
    return at;
}

// Where the value ends at `at`, the parser's place after a value that does not fit, begins:
// a string's opening quote, or a number's or a literal's first character.
qsizetype valueStart(QByteArrayView bytes, qsizetype at)
{
    if (at < bytes.size() && bytes[at] == '"') {
        for (qsizetype i = at - 1; i >= 0; --i) {
            if (bytes[i] == '"' && unescaped(bytes, i))
                return i;
        }
        return at;
    }
    qsizetype i = at;
    while (i > 0 && (std::isalnum(static_cast<unsigned char>(bytes[i - 1])) ||
                     bytes[i - 1] == '.' || bytes[i - 1] == '+' || bytes[i - 1] == '-'))
        --i;
    return i;
}

} // namespace

void readJson(ImportInput &input, const FieldMap &fields, TextEncoder &encoder, RowSink &rows,
              const JsonPart &part)
{
    boost::json::parse_options options; // strict: no comments, no trailing commas, UTF-8 checked
    options.max_depth = 2;              // [ { } ]: anything deeper is refused at once
    boost::json::basic_parser<RowHandler> parser(options, fields, encoder, rows);

    if (part.from == JsonPart::From::start && !input.isChunk()) {
        input.fill();
        input.skipByteOrderMark(); // RFC 8259 lets a parser pass over one
    } else if (part.from != JsonPart::From::start) {
        // The parser in the state where the part begins.
        const std::string_view before =
            part.from == JsonPart::From::insideList ? std::string_view("[{},") : "[]";
        error_code ec;
        parser.handler().setPassingOver(true);
        parser.write_some(true, before.data(), before.size(), ec);
        parser.handler().setPassingOver(false);
        Q_ASSERT(!ec);
        parser.handler().setRow(part.rowsBefore);
    }

    for (;;) {
        const QByteArrayView bytes = input.available();
        const bool atEnd = input.atEnd() && !part.more;
        const qsizetype n = atEnd ? bytes.size() : safeSplit(bytes);
        error_code ec;
        qsizetype used = qsizetype(parser.write_some(!atEnd, bytes.data(), size_t(n), ec));
        if (!ec && parser.done() && used < n)
            ec = boost::json::error::extra_data;
        if (ec) {
            if (ec == boost::system::errc::invalid_argument) {
                const RowHandler &handler = parser.handler();
                input.fail(handler.zeroByte() ? zeroEscape(bytes, used) : valueStart(bytes, used),
                           handler.message());
            }
            if (ec == boost::json::error::exponent_overflow || ec == boost::json::error::too_deep) {
                if (const std::optional<QString> message = parser.handler().notTextHere())
                    input.fail(valueStart(bytes, used), *message);
            }
            const QString message = describe(ec, bytes, used);
            if (ec == boost::json::error::expected_hex_digit)
                used = badHexDigit(bytes, used); // the parser may point up to two bytes off
            else if (message.contains(QLatin1String("UTF-16")))
                used = surrogateEscape(bytes, used); // the escape, not what follows it
            input.fail(used, message);
        }
        if (atEnd)
            return;
        input.consume(n);
        // A chunk ends where nothing is cut, or past a fault.
        if (!input.fill() && part.more)
            return;
    }
}

} // namespace formats
