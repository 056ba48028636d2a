// The Tellico import: Tellico's XML (syntax version 11), bare or in its zip file, through expat
// (see docs/architecture.md for why this one). A Tellico file is outside input: no external DTD
// or entity is loaded, and a document that declares entities of its own is refused before any is
// used, so no text is expanded beyond XML's five and character references.

#include "core/columns.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/importers.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"
#include "formats/output.h"
#include "formats/shown.h"
#include "formats/tellicozip.h"
#include "formats/xmlstream.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace formats {

namespace {

// A name from the file (an element's, a field's) as a message shows it: whole when short,
// quoted and cut as any input text when long.
QString shownName(QStringView name)
{
    return name.size() <= quotedCharacters ? shownText(name) : quotedText(name);
}

// The bytes that end a run of text, and of a tag.
constexpr std::array<bool, 256> stopsAt(std::initializer_list<char> bytes)
{
    std::array<bool, 256> stops{};
    for (const char byte : bytes)
        stops[static_cast<unsigned char>(byte)] = true;
    return stops;
}
constexpr std::array<bool, 256> textStops = stopsAt({'<', '&'});
constexpr std::array<bool, 256> tagStops = stopsAt({'>', '"', '\''});

// The first byte from `i` on, before `end`, that is one of `a`, `b` and `c` (the bytes `stops`
// holds), or `end`: eight bytes a step where they are read as a little-endian word.
qsizetype firstOf(const char *data, qsizetype i, qsizetype end, const std::array<bool, 256> &stops,
                  char a, char b, char c)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr quint64 ones = 0x0101010101010101u;
        constexpr quint64 highs = 0x8080808080808080u;
        const auto each = [](char byte) { return ones * static_cast<unsigned char>(byte); };
        const quint64 wa = each(a), wb = each(b), wc = each(c);
        // The high bit of each zero byte; the lowest such bit is exact (the first zero byte).
        const auto zeros = [](quint64 x) { return (x - ones) & ~x & highs; };
        for (; end - i >= 8; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, 8);
            const quint64 hits = zeros(word ^ wa) | zeros(word ^ wb) | zeros(word ^ wc);
            if (hits != 0)
                return i + std::countr_zero(hits) / 8;
        }
    }
    while (i < end && !stops[static_cast<unsigned char>(data[i])])
        ++i;
    return i;
}

// The import's input as the XML reader takes it, a piece at a time. A fault in reading, or a
// byte that is not UTF-8, is raised with its exact line and column, after the bytes before it
// have been read.
//
// expat holds an unfinished tag, comment or declaration whole, so the feed follows the markup
// as it passes (tags, comments, processing instructions, CDATA, the DTD): one longer than a
// Tellico file ever has is refused, as is a long run of text outside the document's element.
// Texts pass in pieces whatever their length.
class XmlFeed
{
public:
    XmlFeed(ImportInput &input, bool utf8)
        : m_input(input), m_utf8(utf8), m_checked(input.offset()), m_handed(input.offset())
    {}
    // The next checked bytes; empty at the end. They, and the piece before them, stay in the
    // input for place().
    QByteArrayView next()
    {
        m_starts.push_back(m_handed);
        if (m_starts.size() > keptPieces) {
            m_starts.pop_front();
            m_input.consume(static_cast<qsizetype>(m_starts.front() - m_input.offset()));
        }
        const qsizetype from = static_cast<qsizetype>(m_handed - m_input.offset());
        const qsizetype n = std::min(ready(from) - from, pieceSize);
        const QByteArrayView piece = m_input.available().sliced(from, n);
        m_base = from;
        follow(piece);
        m_handed += n;
        return piece;
    }
    // Raises the fault of the bytes after those handed over, if they begin with one.
    void raiseFaultAhead() { ready(static_cast<qsizetype>(m_handed - m_input.offset())); }
    // The line and column (from 1) of the input offset `at`, in the pieces kept.
    std::pair<qint64, qint64> place(qint64 at) const
    {
        return m_input.lineAndColumn(static_cast<qsizetype>(std::max(at - m_input.offset(), 0LL)));
    }
    // Whether every byte of the input has been handed over.
    bool drained() const
    {
        return m_input.atEnd() && m_handed == m_input.offset() + m_input.available().size();
    }

    // The longest tag, comment, instruction or DTD, and the longest run of text outside the
    // document's element: far beyond any Tellico file's. A fuzzing build refuses after a few
    // kilobytes, so that its inputs meet both limits.
#if defined(TEMBROLIA_FUZZING)
    static constexpr qint64 longestMarkup = 2048;
    static constexpr qsizetype pieceSize = 512;
#else
    static constexpr qint64 longestMarkup = 1024 * 1024;
    static constexpr qsizetype pieceSize = 64 * 1024;
#endif
    // The one being read and the one before it, where a token may end (a line end).
    static constexpr size_t keptPieces = 2;

private:
    // How many bytes at the front of the input are ready for the reader: checked UTF-8 where
    // the document is UTF-8. `from` at the end.
    qsizetype ready(qsizetype from)
    {
        // The bytes before m_checked have been checked; a character may be cut off anywhere
        // by a piece's end, so each byte is checked once, never again from a cut.
        for (;;) {
            const QByteArrayView bytes = m_input.available();
            qsizetype ready = bytes.size();
            if (m_utf8) {
                const qsizetype checked = static_cast<qsizetype>(m_checked - m_input.offset());
                qsizetype complete = 0;
                const qsizetype invalid =
                    invalidUtf8At(bytes.sliced(checked), !m_input.atEnd(), &complete);
                if (invalid >= 0) {
                    m_checked = m_input.offset() + checked + invalid;
                    if (checked + invalid == from)
                        m_input.fail(from, QStringLiteral("not valid UTF-8 (the byte %1)")
                                               .arg(byteName(bytes[from])));
                    return checked + invalid; // what comes before it is read first
                }
                m_checked = m_input.offset() + checked + complete;
                ready = checked + complete;
            }
            if (ready > from || !m_input.fill())
                return ready;
        }
    }

    [[noreturn]] void failAt(qsizetype i, const QString &message) const
    {
        m_input.fail(m_base + i, message);
    }

    enum class State : unsigned char
    {
        text,
        reference, // after "&"
        open,      // after "<"
        bang,      // after "<!"
        bangDash,  // after "<!-"
        tag,
        tagQuote,
        comment,
        instruction,
        cdata,
        declaration, // <!DOCTYPE ...>, with its internal subset
        declarationQuote,
        declarationComment,
    };
    static bool isMarkup(State state)
    {
        return state >= State::open && state != State::cdata;
    }

    // The byte `back` places before `bytes[i]`, also from the bytes handed over before.
    unsigned char before(QByteArrayView bytes, qsizetype i, int back) const
    {
        return i - back >= 0 ? static_cast<unsigned char>(bytes[i - back])
                             : m_tail[static_cast<size_t>(back - i - 1)];
    }

    // Follows the markup through `bytes`.
    void follow(QByteArrayView bytes)
    {
        const qsizetype n = bytes.size();
        qsizetype i = 0;
        for (; i < n; ++i) {
            i = passOver(bytes, i);
            if (i == n)
                break;
            const auto c = static_cast<unsigned char>(bytes[i]);
            const State was = m_state;
            switch (m_state) {
            case State::text:
                if (c == '<') {
                    m_state = State::open;
                    m_run = 0;
                } else if (c == '&') {
                    m_state = State::reference;
                    m_referenceLength = 0;
                } else if (++m_run > longestMarkup && m_depth == 0) {
                    failAt(i, QStringLiteral("more than %1 of text outside the document's "
                                             "element, which no Tellico file has; refused")
                                  .arg(limitText()));
                }
                break;
            case State::reference:
                ++m_run;
                if (c == ';' || ++m_referenceLength > 64)
                    m_state = State::text;
                else if (c == '<') {
                    m_state = State::open;
                    m_run = 0;
                }
                break;
            case State::open:
                m_endTag = c == '/';
                m_state = c == '!' ? State::bang : c == '?' ? State::instruction : State::tag;
                break;
            case State::bang:
                m_state = c == '-' ? State::bangDash : c == '[' ? State::cdata : State::declaration;
                m_brackets = 0;
                break;
            case State::bangDash:
                m_state = c == '-' ? State::comment : State::declaration;
                break;
            case State::tag:
                if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_state = State::tagQuote;
                } else if (c == '>') {
                    m_state = State::text;
                    if (m_endTag)
                        --m_depth;
                    else if (before(bytes, i, 1) != '/')
                        ++m_depth;
                }
                break;
            case State::tagQuote:
                if (c == m_quote)
                    m_state = State::tag;
                break;
            case State::comment:
                if (c == '>' && before(bytes, i, 1) == '-' && before(bytes, i, 2) == '-')
                    m_state = State::text;
                break;
            case State::instruction:
                if (c == '>' && before(bytes, i, 1) == '?')
                    m_state = State::text;
                break;
            case State::cdata:
                if (c == '>' && before(bytes, i, 1) == ']' && before(bytes, i, 2) == ']') {
                    m_state = State::text;
                    m_run = 0;
                }
                break;
            case State::declaration:
                if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_state = State::declarationQuote;
                } else if (c == '[') {
                    ++m_brackets;
                } else if (c == ']') {
                    --m_brackets;
                } else if (c == '>' && m_brackets <= 0) {
                    m_state = State::text;
                } else if (c == '-' && before(bytes, i, 1) == '-' && before(bytes, i, 2) == '!' &&
                           before(bytes, i, 3) == '<') {
                    m_state = State::declarationComment;
                }
                break;
            case State::declarationQuote:
                if (c == m_quote)
                    m_state = State::declaration;
                break;
            case State::declarationComment:
                if (c == '>' && before(bytes, i, 1) == '-' && before(bytes, i, 2) == '-')
                    m_state = State::declaration;
                break;
            }
            if (m_state != was &&
                (m_state == State::cdata || (isMarkup(was) && m_state == State::text)))
                m_run = 0; // a new text begins
            if (isMarkup(m_state) && ++m_run > longestMarkup)
                failAt(i, QStringLiteral("a tag, comment or declaration goes on for more "
                                         "than %1, which no Tellico file has; refused")
                              .arg(limitText()));
        }
        finish(bytes, n);
    }

    static QString limitText()
    {
        return longestMarkup == 1024 * 1024 ? QStringLiteral("1 MiB")
                                            : QStringLiteral("%1 bytes").arg(longestMarkup);
    }

    // Most bytes are plain text, a tag's, or a quoted value's: passed over a run at a time, and
    // from a text into a tag and back without a step of follow() for each, up to where a
    // limit may be due. Returns where follow() goes on.
    qsizetype passOver(QByteArrayView bytes, qsizetype i)
    {
        const char *data = bytes.data();
        const qsizetype n = bytes.size();
        if (m_run + (n - i) < longestMarkup) {
            // No run can reach a limit within these bytes: they need no counting on the way.
            qint64 run = m_run; // of the run that began before `from`
            qsizetype from = i;
            for (;;) {
                if (m_state == State::text) {
                    i = firstOf(data, i, n, textStops, '<', '&', '<');
                } else if (m_state == State::tag) {
                    i = firstOf(data, i, n, tagStops, '>', '"', '\'');
                } else if (m_state == State::tagQuote) {
                    const void *quote = std::memchr(data + i, m_quote, static_cast<size_t>(n - i));
                    i = quote ? static_cast<const char *>(quote) - data : n;
                } else {
                    break;
                }
                if (i + 1 >= n)
                    break;
                if (m_state == State::text && data[i] == '<' && data[i + 1] != '!' &&
                    data[i + 1] != '?') {
                    m_endTag = data[i + 1] == '/';
                    m_state = State::tag;
                    i += 2;
                    run = 2;
                    from = i;
                } else if (m_state == State::tag && data[i] == '>') {
                    if (m_endTag)
                        --m_depth;
                    else if (before(bytes, i, 1) != '/')
                        ++m_depth;
                    m_state = State::text;
                    ++i;
                    run = 0;
                    from = i;
                } else if (m_state == State::tagQuote) {
                    m_state = State::tag; // the closing quote
                    ++i;
                } else if (m_state == State::tag && (data[i] == '"' || data[i] == '\'')) {
                    m_quote = static_cast<unsigned char>(data[i]);
                    m_state = State::tagQuote;
                    ++i;
                } else {
                    break;
                }
            }
            m_run = run + (i - from);
            return i;
        }
        for (;;) {
            const bool text = m_state == State::text;
            if (!text && m_state != State::tag && m_state != State::tagQuote)
                return i;
            // A text within the document's element has no limit.
            const qint64 room = text && m_depth > 0 ? n - i : longestMarkup - m_run;
            const qsizetype end = room <= 0 ? i : room < n - i ? i + room : n;
            const qsizetype from = i;
            if (m_state == State::tagQuote) {
                const void *quote = std::memchr(data + i, m_quote, static_cast<size_t>(end - i));
                i = quote ? static_cast<const char *>(quote) - data : end;
            } else {
                i = text ? firstOf(data, i, end, textStops, '<', '&', '<')
                         : firstOf(data, i, end, tagStops, '>', '"', '\'');
            }
            m_run += i - from;
            if (i >= end || i + 1 >= n)
                return i; // at a limit, or the step needs a byte after this one
            if (text && data[i] == '<' && data[i + 1] != '!' && data[i + 1] != '?') {
                m_endTag = data[i + 1] == '/';
                m_state = State::tag;
                m_run = 2;
                i += 2;
            } else if (m_state == State::tag && data[i] == '>') {
                if (m_endTag)
                    --m_depth;
                else if (before(bytes, i, 1) != '/')
                    ++m_depth;
                m_state = State::text;
                m_run = 0;
                ++i;
            } else {
                return i;
            }
        }
    }

    void finish(QByteArrayView bytes, qsizetype n)
    {
        for (qsizetype i = std::max<qsizetype>(0, n - 3); i < n; ++i) {
            m_tail[2] = m_tail[1];
            m_tail[1] = m_tail[0];
            m_tail[0] = static_cast<unsigned char>(bytes[i]);
        }
    }

    ImportInput &m_input;
    bool m_utf8;
    qint64 m_checked;            // the input offset up to which the bytes are valid UTF-8
    qint64 m_handed;             // the input offset up to which the bytes have been handed over
    std::deque<qint64> m_starts; // the input offsets where the pieces kept begin
    qsizetype m_base = 0;        // where the piece being followed begins in available()

    State m_state = State::text;
    qint64 m_run = 0; // bytes of the text or the markup so far
    int m_depth = 0;  // elements open
    int m_brackets = 0;
    int m_referenceLength = 0;
    unsigned char m_quote = 0;
    bool m_endTag = false;
    std::array<unsigned char, 3> m_tail{}; // the last bytes handed over, the latest first
};

// Whether the XML declaration at the front of `head` leaves the document in UTF-8 (XML's own
// default), as Tellico writes it.
bool declaresUtf8(QByteArrayView head)
{
    if (!head.startsWith("<?xml"))
        return true;
    const qsizetype end = head.indexOf("?>");
    const QByteArrayView declaration = end < 0 ? head : head.first(end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return true;
    const QByteArray rest = declaration.sliced(at).toByteArray().toLower();
    return rest.contains("\"utf-8\"") || rest.contains("'utf-8'");
}

// Tellico's field types that are not text of one piece.
enum FieldType
{
    tableType = 8,
    imageType = 10,
    dateType = 12,
};
constexpr int allowMultiple = 0x1; // a flag: the field holds a list of values

constexpr QByteArrayView tellicoNamespace = "http://periapsis.org/tellico/";

// No Tellico file nests its elements deeper than 6 (tellico, collection, entry, tracks, track,
// column); more than this is refused before the reader's own stack grows with it.
constexpr int deepest = 16;

// A field is looked up in a list while there are few, by hash beyond.
constexpr size_t fewFields = 16;

// At most this many fields are named in the message on the fields that go nowhere.
constexpr qsizetype namedFields = 20;

struct TellicoField
{
    QString name;
    QByteArray element; // its name as the entries' elements have it
    QString title;
    int type = 1;
    bool multiple = false;
    int column = FieldMap::dropped; // or an image, which is skipped
    QString said;                   // the --map or --drop that sent it there
};

// Tellico's own separators, as it joins values in its CSV and its forms.
const QByteArray valueSeparator = QByteArrayLiteral("; ");
const QByteArray columnSeparator = QByteArrayLiteral("::");

// Tellico's elements that hold no entry, and what each holds (its document type): they are
// skipped, and counted.
struct OwnElement
{
    const char *name;
    std::initializer_list<const char *> children; // none: it holds text
};
const OwnElement ownElements[] = {
    {"images", {"image"}},
    {"image", {}},
    {"borrowers", {"borrower"}},
    {"borrower", {"loan"}},
    {"loan", {}},
    {"filters", {"filter"}},
    {"filter", {"rule"}},
    {"rule", {}},
    {"macros", {"macro"}},
    {"macro", {}},
    {"bibtex-preamble", {}},
    {"prop", {}},
};

const OwnElement *ownElement(QByteArrayView name)
{
    for (const OwnElement &own : ownElements) {
        if (name == own.name)
            return &own;
    }
    return nullptr;
}

// Appends to a text that may grow to any size. Its room is reserved ahead, doubling: QByteArray's
// own growth on append makes a new copy beside the old, twice the text at its peak, where a
// reserve grows it in place (realloc).
void appendGrowing(QByteArray &text, QByteArrayView piece)
{
    const qsizetype needed = text.size() + piece.size();
    if (needed > text.capacity())
        text.reserve(std::max(needed, 2 * text.capacity()));
    text.append(piece);
}

QString shownName(QByteArrayView name)
{
    return shownName(QString::fromUtf8(name));
}

class TellicoReader
{
public:
    TellicoReader(XmlFeed &feed, const QString &name, const FieldMap &map, TextEncoder &encoder,
                  RowSink &rows)
        : m_feed(feed), m_xml([&feed] { return feed.next(); }), m_name(name), m_map(map),
          m_encoder(encoder), m_rows(rows)
    {}

    void read();
    // A fault below the XML, such as a damaged zip, which the XML reader saw as the end.
    std::function<std::optional<DataError>()> deviceFailure;

    const ImportSkipped &skipped() const { return m_skipped; }

private:
    [[noreturn]] void fail(const QString &message);
    // The line and column after the current token.
    std::pair<qint64, qint64> place();
    // The same at a line and column of the input.
    [[noreturn]] void failAt(std::pair<qint64, qint64> place, const QString &message) const;
    // A fault below the XML, if there is one, raised.
    void requireDevice() const;
    // The next token; a fault of the document raises DataError.
    XmlStream::Token next();
    // To the next start element within the current element; false at its end.
    bool nextChild();
    // The current start element is ours: in Tellico's namespace (or none) and named `name`.
    bool is(const char *name) const { return m_xml.name() == name && inOurNamespace(); }
    bool inOurNamespace() const
    {
        const QByteArrayView uri = m_xml.namespaceUri();
        return uri.isEmpty() || uri == tellicoNamespace;
    }
    [[noreturn]] void failUnknown(QByteArrayView parent);
    void readCollection();
    void readFields();
    void takeField();
    void readEntry();
    // A text's characters in UTF-8; when not `keep`, only whether there are any ("x" or empty).
    QByteArray readText(bool keep = true)
    {
        QByteArray text;
        readText(text, keep);
        return text;
    }
    // The same onto `text`, which is empty.
    void readText(QByteArray &text, bool keep);
    QByteArray readValue(const TellicoField &field, bool keep);
    QByteArray readDate();
    // One of Tellico's own elements that hold no entry, checked against what it may hold.
    void skipOwn(const OwnElement &own);
    std::optional<size_t> elementField(QByteArrayView element) const
    {
        if (m_fields.size() <= fewFields) {
            for (const auto &[name, field] : m_fewElements) {
                if (name == element)
                    return field;
            }
            return std::nullopt;
        }
        const auto found = m_byElement.constFind(element);
        return found == m_byElement.constEnd() ? std::nullopt : std::optional<size_t>(*found);
    }
    QString named(const TellicoField &field) const
    {
        return field.said.isEmpty()
                   ? quotedText(field.title)
                   : QStringLiteral("%1 (%2)").arg(quotedText(field.title), shownText(field.said));
    }

    XmlFeed &m_feed;
    XmlStream m_xml;
    QString m_name;
    const FieldMap &m_map;
    TextEncoder &m_encoder;
    RowSink &m_rows;
    int m_depth = 0;
    std::vector<TellicoField> m_fields;
    // A field's element names (its name, and its plural for a list) and the field's index.
    std::vector<QByteArray> m_elements; // where the names below are kept
    QHash<QByteArrayView, size_t> m_byElement;
    std::vector<std::pair<QByteArrayView, size_t>> m_fewElements; // the same while there are few
    std::vector<qint64> m_seenIn; // the entry that last gave each field
    bool m_haveFields = false;
    qint64 m_entries = 0;
    qint64 m_imageValues = 0;
    qint64 m_imageElements = 0;
    ImportSkipped m_skipped;
    std::array<QByteArray, core::columnCount> m_texts;
    std::vector<char> m_encoded;
};

void TellicoReader::fail(const QString &message)
{
    failAt(place(), message);
}

std::pair<qint64, qint64> TellicoReader::place()
{
    // A text is taken to end after the "<" that ends it, as Qt's reader counted it.
    const qint64 end = m_xml.endOffset() + (m_xml.token() == XmlStream::Characters ? 1 : 0);
    return m_feed.place(end);
}

void TellicoReader::failAt(std::pair<qint64, qint64> place, const QString &message) const
{
    throw DataError(
        m_name,
        QStringLiteral("line %1, column %2: %3").arg(place.first).arg(place.second).arg(message));
}

void TellicoReader::requireDevice() const
{
    if (deviceFailure) {
        if (const std::optional<DataError> below = deviceFailure())
            throw *below;
    }
}

XmlStream::Token TellicoReader::next()
{
    XmlStream::Token token;
    try {
        token = m_xml.readNext();
    } catch (const DataError &) {
        requireDevice(); // a damaged zip is the cause
        throw;
    }
    switch (token) {
    case XmlStream::Invalid: {
        requireDevice();
        // A byte that is not UTF-8 right after what expat took is the fault to name.
        m_feed.raiseFaultAhead();
        const std::pair<qint64, qint64> place{m_xml.errorLine(), m_xml.errorColumn()};
        if (m_xml.endedEarly())
            failAt(place, QStringLiteral("the file ends inside the document"));
        failAt(place, m_xml.errorString());
    }
    case XmlStream::EndDocument:
        requireDevice(); // the end of the data is the document's end only if nothing failed
        break;
    case XmlStream::StartElement:
        if (++m_depth > deepest)
            fail(QStringLiteral("<%1> is nested %2 elements deep; a Tellico file goes 6 deep at "
                                "most, and more than %3 is refused")
                     .arg(shownName(m_xml.qualifiedName()))
                     .arg(m_depth)
                     .arg(deepest));
        break;
    case XmlStream::EndElement:
        --m_depth;
        break;
    case XmlStream::Doctype:
        if (!m_xml.firstEntity().isEmpty())
            fail(QStringLiteral("the document declares entities of its own (<!ENTITY %1 ...>), "
                                "which a Tellico file never does; refused")
                     .arg(shownName(m_xml.firstEntity())));
        break;
    case XmlStream::EntityReference:
        fail(
            QStringLiteral("the entity &%1; is not one of XML's own").arg(shownName(m_xml.name())));
    default:
        break;
    }
    return token;
}

bool TellicoReader::nextChild()
{
    for (;;) {
        switch (next()) {
        case XmlStream::StartElement:
            return true;
        case XmlStream::EndElement:
        case XmlStream::EndDocument:
            return false;
        case XmlStream::Characters:
            if (!m_xml.isWhitespace())
                fail(QStringLiteral("text where Tellico puts only elements"));
            break;
        default:
            break;
        }
    }
}

void TellicoReader::failUnknown(QByteArrayView parent)
{
    fail(QStringLiteral("unknown element <%1> in <%2>; a Tellico file has none such there")
             .arg(shownName(m_xml.qualifiedName()), shownName(parent)));
}

void TellicoReader::skipOwn(const OwnElement &own)
{
    const QByteArrayView parent = own.name;
    if (own.children.size() == 0) {
        readText(false);
        return;
    }
    while (nextChild()) {
        const OwnElement *child = nullptr;
        for (const char *name : own.children) {
            if (is(name))
                child = ownElement(m_xml.name());
        }
        if (!child)
            failUnknown(parent);
        m_skipped.loans += child->name == std::string_view("loan");
        m_skipped.filters += child->name == std::string_view("filter");
        m_skipped.macros += child->name == std::string_view("macro");
        m_imageElements += child->name == std::string_view("image");
        skipOwn(*child);
    }
}

void TellicoReader::readText(QByteArray &text, bool keep)
{
    for (;;) {
        switch (next()) {
        case XmlStream::Characters:
            if (keep)
                appendGrowing(text, m_xml.text()); // a piece at a time: see XmlFeed
            else if (text.isEmpty() && !m_xml.text().isEmpty())
                text = QByteArrayLiteral("x");
            break;
        case XmlStream::EndElement:
            return;
        case XmlStream::StartElement:
            fail(QStringLiteral("an element <%1> inside a text").arg(shownName(m_xml.name())));
        default:
            break;
        }
    }
}

void TellicoReader::read()
{
    while (next() != XmlStream::StartElement) {
    }
    if (m_xml.name() == "tellico" && !inOurNamespace())
        fail(QStringLiteral("the document's <tellico> is of the namespace %1, not Tellico's (%2)")
                 .arg(quotedText(QString::fromUtf8(m_xml.namespaceUri())),
                      QLatin1String(tellicoNamespace)));
    if (!is("tellico"))
        fail(QStringLiteral("the document is <%1>, not a Tellico collection (<tellico>)")
                 .arg(shownName(m_xml.qualifiedName())));
    bool collection = false;
    while (nextChild()) {
        if (is("collection")) {
            if (collection)
                fail(QStringLiteral("a second collection; a catalogue takes one"));
            collection = true;
            readCollection();
        } else if (is("borrowers") || is("filters")) {
            skipOwn(*ownElement(m_xml.name()));
        } else {
            failUnknown("tellico");
        }
    }
    if (!collection)
        fail(QStringLiteral("no collection in the document"));
    // Nothing but whitespace after </tellico>, and the data must end there, whole.
    for (;;) {
        const XmlStream::Token token = next();
        if (token == XmlStream::EndDocument)
            break;
        if (token == XmlStream::Comment || token == XmlStream::ProcessingInstruction)
            fail(QStringLiteral("%1 after </tellico>, where nothing but whitespace may follow")
                     .arg(token == XmlStream::Comment
                              ? QStringLiteral("a comment")
                              : QStringLiteral("a processing instruction")));
    }
    if (!m_feed.drained())
        fail(QStringLiteral("the data goes on after the document's end"));
    m_skipped.images = std::max(m_imageValues, m_imageElements);
}

void TellicoReader::readCollection()
{
    while (nextChild()) {
        if (is("fields")) {
            if (m_haveFields)
                fail(QStringLiteral("the fields are given a second time"));
            readFields();
        } else if (is("entry")) {
            if (!m_haveFields)
                fail(QStringLiteral("an entry before the fields"));
            readEntry();
        } else if (is("bibtex-preamble")) {
            ++m_skipped.preambles;
            skipOwn(*ownElement(m_xml.name()));
        } else if (const OwnElement *own = ownElement(m_xml.name());
                   own && (is("images") || is("borrowers") || is("filters") || is("macros"))) {
            skipOwn(*own);
        } else {
            failUnknown("collection");
        }
    }
}

void TellicoReader::readFields()
{
    const auto [line, column] = place();
    while (nextChild()) {
        if (!is("field"))
            fail(QStringLiteral("<%1> among the fields").arg(shownName(m_xml.qualifiedName())));
        takeField();
    }
    m_haveFields = true;
    m_seenIn.assign(m_fields.size(), -1);

    // Every field must go somewhere: a column, or left out as the user said.
    QStringList unmapped;
    qsizetype unnamed = 0;
    std::array<const TellicoField *, core::columnCount> taken{};
    for (const TellicoField &field : m_fields) {
        if (field.type == imageType)
            continue;
        if (field.column == FieldMap::dropped - 1) {
            if (unmapped.size() < namedFields)
                unmapped << QStringLiteral("%1 (%2)").arg(quotedText(field.title),
                                                          shownName(field.name));
            else
                ++unnamed;
            continue;
        }
        if (field.column < 0)
            continue;
        const TellicoField *&other = taken[static_cast<size_t>(field.column)];
        if (other)
            throw DataError(m_name,
                            QStringLiteral("line %1, column %2: the fields %3 and "
                                           "%4 both go into the column \"%5\"")
                                .arg(line)
                                .arg(column)
                                .arg(named(*other), named(field), columnTitle(field.column)));
        other = &field;
    }
    if (!unmapped.isEmpty()) {
        const bool one = unmapped.size() == 1 && unnamed == 0;
        QString list = unmapped.join(QStringLiteral(", "));
        if (unnamed > 0)
            list += QStringLiteral(" and %1 more").arg(unnamed);
        throw DataError(
            m_name, QStringLiteral("line %1, column %2: %3 %4 no column of a catalogue; say where "
                                   "with --map FIELD=COLUMN, or leave out with --drop FIELD")
                        .arg(line)
                        .arg(column)
                        .arg(one ? QStringLiteral("the field") : QStringLiteral("the fields"),
                             list + (one ? QStringLiteral(" matches") : QStringLiteral(" match"))));
    }
}

void TellicoReader::takeField()
{
    const auto attribute = [this](const char *name) {
        return QString::fromUtf8(m_xml.attribute(name));
    };
    TellicoField field;
    field.name = attribute("name");
    field.element = field.name.toUtf8();
    field.title = attribute("title");
    field.type = attribute("type").toInt();
    field.multiple = (attribute("flags").toInt() & allowMultiple) != 0 || field.type == tableType;
    if (field.name.isEmpty())
        fail(QStringLiteral("a field without a name"));
    QString conflict;
    if (const std::optional<int> mapped = m_map.find(field.name, field.title, &conflict)) {
        field.column = *mapped;
        field.said = m_map.said(field.name);
        if (field.said.isEmpty())
            field.said = m_map.said(field.title);
    } else if (const std::optional<int> own = columnByTitle(field.title, Qt::CaseInsensitive)) {
        field.column = *own;
    } else {
        field.column = FieldMap::dropped - 1; // said nowhere
    }
    if (!conflict.isEmpty())
        fail(QStringLiteral("%1 say different things of the field %2 (%3); give each field one "
                            "place")
                 .arg(shownText(conflict), quotedText(field.title), shownName(field.name)));
    const size_t index = m_fields.size();
    const auto known = [&](const QByteArray &element) {
        if (const std::optional<size_t> other = elementField(element)) {
            if (m_fields[*other].name == field.name)
                fail(QStringLiteral("the field %1 is given twice").arg(shownName(field.name)));
            fail(QStringLiteral("the fields %1 and %2 both have the element <%3>")
                     .arg(shownName(m_fields[*other].name), shownName(field.name),
                          shownName(element)));
        }
        const QByteArrayView kept = m_elements.emplace_back(element); // moved, never copied
        m_byElement.insert(kept, index);
        if (m_fewElements.size() < 2 * fewFields)
            m_fewElements.emplace_back(kept, index);
    };
    known(field.element);
    if (field.multiple)
        known(field.element + 's');
    // Its properties say nothing a catalogue keeps.
    while (nextChild()) {
        if (!is("prop"))
            failUnknown("field");
        readText(false);
    }
    m_fields.push_back(field);
}

QByteArray TellicoReader::readDate()
{
    // Our Date's form, a part not given left open.
    QByteArray year = QByteArrayLiteral("----");
    QByteArray month = QByteArrayLiteral("--");
    QByteArray day = QByteArrayLiteral("--");
    while (nextChild()) {
        QByteArray *into = is("year") ? &year : is("month") ? &month : is("day") ? &day : nullptr;
        if (!into)
            fail(QStringLiteral("<%1> in a date").arg(shownName(m_xml.qualifiedName())));
        const QByteArray text = readText().trimmed();
        if (!text.isEmpty())
            *into = into == &year ? text : text.rightJustified(2, '0');
    }
    return year + '/' + month + '/' + day;
}

QByteArray TellicoReader::readValue(const TellicoField &field, bool keep)
{
    if (field.type == dateType)
        return readDate();
    if (field.type != tableType)
        return readText(keep);
    // A table's row: its columns, or a text alone.
    QByteArray row;
    bool columns = false;
    for (;;) {
        switch (next()) {
        case XmlStream::Characters:
            if (!columns)
                appendGrowing(row, m_xml.text());
            else if (!m_xml.isWhitespace())
                fail(QStringLiteral("text between a table's columns"));
            break;
        case XmlStream::StartElement:
            if (!is("column"))
                fail(QStringLiteral("<%1> in a table's row").arg(shownName(m_xml.qualifiedName())));
            if (!columns)
                row.clear(); // whitespace before the first column
            else
                appendGrowing(row, columnSeparator);
            columns = true;
            if (row.isEmpty())
                row = readText(keep);
            else
                appendGrowing(row, readText(keep));
            break;
        case XmlStream::EndElement:
            return row;
        default:
            break;
        }
    }
}

void TellicoReader::readEntry()
{
    for (QByteArray &text : m_texts)
        text.resize(0); // keeps its room for the next entry
    while (nextChild()) {
        const std::optional<size_t> found = elementField(m_xml.name());
        if (!found || !inOurNamespace())
            fail(QStringLiteral("entry %1 holds <%2>, which no field names")
                     .arg(m_entries + 1)
                     .arg(shownName(m_xml.qualifiedName())));
        const TellicoField &field = m_fields[*found];
        if (m_seenIn[*found] == m_entries)
            fail(QStringLiteral("entry %1 gives the field %2 twice")
                     .arg(m_entries + 1)
                     .arg(shownName(field.name)));
        m_seenIn[*found] = m_entries;
        const bool keep = field.column >= 0 || field.type == imageType;
        if (field.column >= 0 && !field.multiple && field.type != dateType &&
            field.type != tableType && field.type != imageType) {
            readText(m_texts[static_cast<size_t>(field.column)], true); // most fields
            continue;
        }
        QByteArray value;
        if (field.multiple && m_xml.name() != field.element) {
            // The plural element: one child a value.
            bool first = true;
            while (nextChild()) {
                if (m_xml.name() != field.element || !inOurNamespace())
                    fail(QStringLiteral("<%1> among the values of %2")
                             .arg(shownName(m_xml.qualifiedName()), shownName(field.name)));
                QByteArray one = readValue(field, keep);
                if (first)
                    value = std::move(one);
                else if (keep) {
                    appendGrowing(value, valueSeparator);
                    appendGrowing(value, one);
                }
                first = false;
            }
        } else {
            value = readValue(field, keep);
        }
        if (field.type == imageType) {
            m_imageValues += !value.isEmpty();
            continue;
        }
        if (field.column < 0)
            continue;
        m_texts[static_cast<size_t>(field.column)] = std::move(value);
    }
    ++m_entries;
    std::array<QByteArrayView, 8> texts;
    for (size_t c = 0; c < texts.size(); ++c)
        texts[c] = m_texts[c];
    m_rows.append(m_encoder.encodeRow(texts, m_encoded));
}

// A document in UTF-16 or UTF-32 (a byte order mark, or "<" as two or four bytes): Tellico
// writes UTF-8 only, and the XML reader would read it as bytes that are not UTF-8.
std::optional<QString> wideEncoding(QByteArrayView head)
{
    const auto begins = [head](const char *bytes, qsizetype size) {
        return head.startsWith(QByteArrayView(bytes, size));
    };
    if (begins("\xFF\xFE\x00\x00", 4) || begins("\x00\x00\xFE\xFF", 4))
        return QStringLiteral("UTF-32 (it begins with a UTF-32 byte order mark)");
    if (begins("\xFF\xFE", 2) || begins("\xFE\xFF", 2))
        return QStringLiteral("UTF-16 (it begins with a UTF-16 byte order mark)");
    if (begins("<\x00", 2) || begins("\x00<", 2))
        return QStringLiteral("UTF-16 (its first character \"<\" takes two bytes)");
    return std::nullopt;
}

} // namespace

ImportSkipped readTellico(ImportInput &input, QIODevice &device, const FieldMap &fields,
                          TextEncoder &encoder, RowSink &rows)
{
    // A zip file or bare XML, told apart by their first bytes.
    while (input.available().size() < 4 && input.fill()) {
    }
    const auto readXml = [&](ImportInput &xmlInput, const QString &inputName,
                             const std::function<std::optional<DataError>()> &below) {
        try {
            while (xmlInput.available().size() < 256 && xmlInput.fill()) {
            }
        } catch (const DataError &) {
            if (const std::optional<DataError> failure = below ? below() : std::nullopt)
                throw *failure;
            throw;
        }
        if (const std::optional<QString> wide = wideEncoding(xmlInput.available()))
            xmlInput.fail(0, QStringLiteral("the document is in %1; a Tellico file is UTF-8: "
                                            "convert it to UTF-8 first")
                                 .arg(*wide));
        XmlFeed feed(xmlInput, declaresUtf8(xmlInput.available()));
        TellicoReader reader(feed, inputName, fields, encoder, rows);
        reader.deviceFailure = below;
        reader.read();
        return reader.skipped();
    };
    if (!isZip(input.available()))
        return readXml(input, input.name(), {});
    // libzip reads the directory at the end first: a stream is kept in a temporary file.
    QIODevice *archive = &device;
    QTemporaryFile spool;
    if (device.isSequential()) {
        const auto cannot = [&] {
            return DataError(input.name(),
                             QStringLiteral("cannot keep the zip file in a temporary file: %1")
                                 .arg(spool.errorString()));
        };
        if (!spool.open())
            throw cannot();
        do {
            const QByteArrayView bytes = input.available();
            if (!writeFully(spool, bytes))
                throw cannot(); // in the system's words, such as a full disk
            input.consume(bytes.size());
        } while (input.fill());
        if (!spool.flush())
            throw cannot();
        archive = &spool;
    }
    ZipMember member(*archive, input.name(), "tellico.xml");
    const QString memberName = input.name() + QStringLiteral(", tellico.xml");
    ImportInput memberInput(member, memberName);
    // What was read counts only once the member has been read to its end, where its checksum
    // is compared.
    const auto memberFailure = [&member]() -> std::optional<DataError> {
        if (member.failure())
            return member.failure();
        return std::nullopt;
    };
    ImportSkipped skipped;
    try {
        skipped = readXml(memberInput, memberName, memberFailure);
    } catch (const DataError &) {
        // A fault of the XML in a member whose checksum fails is the damage: that is said.
        member.readToEnd();
        if (member.failure())
            throw *member.failure();
        throw;
    }
    member.readToEnd();
    if (!member.complete())
        throw member.failure() ? *member.failure()
                               : DataError(memberName, QStringLiteral("cannot be read to its end"));
    return skipped;
}

} // namespace formats
