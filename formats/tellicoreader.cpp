// The Tellico import: Tellico's XML (syntax version 11), bare or in its zip file, through Qt's
// streaming XML reader. A Tellico file is outside input: no external DTD or entity is loaded (the
// reader never does), and a document that declares entities of its own is refused before any is
// used, so no text is expanded beyond XML's five and character references.

#include "core/columns.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/importers.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"
#include "formats/shown.h"
#include "formats/tellicozip.h"

#include <QStringList>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace formats {

namespace {

// A name from the file (an element's, a field's) as a message shows it: whole when short,
// quoted and cut as any input text when long.
QString shownName(QStringView name)
{
    return name.size() <= quotedCharacters ? shownText(name) : quotedText(name);
}

// The import's input as a device for the XML reader. A fault in reading, or a byte that is not
// UTF-8, is kept with its exact line and column, and the reader sees the end of the data there.
class InputDevice : public QIODevice
{
public:
    InputDevice(ImportInput &input, bool utf8)
        : m_input(input), m_utf8(utf8), m_checked(input.offset())
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    const std::optional<DataError> &failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        try {
            // The bytes before `ready` have been checked; a character may be cut off anywhere
            // by maxSize, so each byte is checked once, never again from a cut.
            qsizetype ready = 0;
            for (;;) {
                const QByteArrayView bytes = m_input.available();
                ready = bytes.size();
                if (m_utf8) {
                    const qsizetype from = static_cast<qsizetype>(m_checked - m_input.offset());
                    qsizetype complete = 0;
                    const qsizetype invalid =
                        invalidUtf8At(bytes.sliced(from), !m_input.atEnd(), &complete);
                    if (invalid >= 0) {
                        m_checked = m_input.offset() + from + invalid;
                        if (from + invalid == 0)
                            m_input.fail(0, QStringLiteral("not valid UTF-8 (the byte %1)")
                                                .arg(byteName(bytes[0])));
                        ready = from + invalid; // what comes before it is read first
                        break;
                    }
                    m_checked = m_input.offset() + from + complete;
                    ready = from + complete;
                }
                if (ready > 0 || !m_input.fill())
                    break;
            }
            const qint64 n = std::min<qint64>(maxSize, ready);
            std::memcpy(data, m_input.available().data(), static_cast<size_t>(n));
            m_input.consume(n);
            return n;
        } catch (const DataError &e) {
            m_failure = e;
            return -1;
        }
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ImportInput &m_input;
    bool m_utf8;
    qint64 m_checked; // the input offset up to which the bytes are valid UTF-8
    std::optional<DataError> m_failure;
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

struct TellicoField
{
    QString name;
    QString title;
    int type = 1;
    bool multiple = false;
    int column = FieldMap::dropped; // or an image, which is skipped
};

// Tellico's own separators, as it joins values in its CSV and its forms.
const QString valueSeparator = QStringLiteral("; ");
const QString columnSeparator = QStringLiteral("::");

class TellicoReader
{
public:
    TellicoReader(QIODevice &device, const QString &name, const FieldMap &map, TextEncoder &encoder,
                  RowSink &rows)
        : m_xml(&device), m_name(name), m_map(map), m_encoder(encoder), m_rows(rows)
    {
        // Tellico's files declare no entities of their own: any expansion at all is too much.
        m_xml.setEntityExpansionLimit(16);
    }

    void read();
    // A fault below the XML, such as a damaged zip, which the XML reader saw as the end.
    std::function<std::optional<DataError>()> deviceFailure;

    qint64 images() const { return m_images; }
    qint64 loans() const { return m_loans; }

private:
    [[noreturn]] void fail(const QString &message) const;
    // The next token; a fault of the document raises DataError.
    QXmlStreamReader::TokenType next();
    // To the next start element within the current element; false at its end.
    bool nextChild();
    void readCollection();
    void readFields();
    void takeField();
    void readEntry();
    QString readText();
    QString readValue(const TellicoField &field);
    QString readDate();
    void skipElement();
    void countLoans();
    std::optional<size_t> elementField(QStringView element) const
    {
        for (const auto &[name, field] : m_byElement) {
            if (name == element)
                return field;
        }
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    QString m_name;
    const FieldMap &m_map;
    TextEncoder &m_encoder;
    RowSink &m_rows;
    std::vector<TellicoField> m_fields;
    // A field's element names (its name, and its plural for a list) and the field's index.
    std::vector<std::pair<QString, size_t>> m_byElement;
    std::vector<bool> m_seen; // the fields an entry has given so far
    bool m_haveFields = false;
    qint64 m_entries = 0;
    qint64 m_images = 0;
    qint64 m_loans = 0;
    std::array<QString, core::columnCount> m_texts;
    std::array<QByteArray, core::columnCount> m_utf8;
    std::vector<char> m_encoded;
};

void TellicoReader::fail(const QString &message) const
{
    throw DataError(m_name, QStringLiteral("line %1, column %2: %3")
                                .arg(m_xml.lineNumber())
                                .arg(m_xml.columnNumber() + 1)
                                .arg(message));
}

QXmlStreamReader::TokenType TellicoReader::next()
{
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    if (token == QXmlStreamReader::Invalid) {
        if (deviceFailure) {
            if (const std::optional<DataError> below = deviceFailure())
                throw *below;
        }
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            fail(QStringLiteral("the file ends inside the document"));
        fail(m_xml.errorString());
    }
    if (token == QXmlStreamReader::DTD && !m_xml.entityDeclarations().isEmpty())
        fail(QStringLiteral("the document declares entities of its own (<!ENTITY %1 ...>), "
                            "which a Tellico file never does; refused")
                 .arg(shownName(m_xml.entityDeclarations().first().name())));
    if (token == QXmlStreamReader::EntityReference)
        fail(
            QStringLiteral("the entity &%1; is not one of XML's own").arg(shownName(m_xml.name())));
    return token;
}

bool TellicoReader::nextChild()
{
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::EndDocument:
            return false;
        case QXmlStreamReader::Characters:
            if (!m_xml.isWhitespace())
                fail(QStringLiteral("text where Tellico puts only elements"));
            break;
        default:
            break;
        }
    }
}

void TellicoReader::skipElement()
{
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
}

QString TellicoReader::readText()
{
    QString text;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
            text += m_xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::StartElement:
            fail(QStringLiteral("an element <%1> inside a text").arg(shownName(m_xml.name())));
        default:
            break;
        }
    }
}

void TellicoReader::read()
{
    while (next() != QXmlStreamReader::StartElement) {
    }
    if (m_xml.name() != QLatin1String("tellico"))
        fail(QStringLiteral("the document is <%1>, not a Tellico collection (<tellico>)")
                 .arg(shownName(m_xml.name())));
    bool collection = false;
    while (nextChild()) {
        if (m_xml.name() == QLatin1String("collection")) {
            if (collection)
                fail(QStringLiteral("a second collection; a catalogue takes one"));
            collection = true;
            readCollection();
        } else if (m_xml.name() == QLatin1String("borrowers")) {
            countLoans();
        } else {
            skipElement();
        }
    }
    if (!collection)
        fail(QStringLiteral("no collection in the document"));
    while (next() != QXmlStreamReader::EndDocument) {
    }
}

void TellicoReader::readCollection()
{
    while (nextChild()) {
        const QStringView name = m_xml.name();
        if (name == QLatin1String("fields")) {
            if (m_haveFields)
                fail(QStringLiteral("the fields are given a second time"));
            readFields();
        } else if (name == QLatin1String("entry")) {
            if (!m_haveFields)
                fail(QStringLiteral("an entry before the fields"));
            readEntry();
        } else if (name == QLatin1String("borrowers")) {
            countLoans();
        } else {
            skipElement(); // images, filters, a bibliography's macros
        }
    }
}

void TellicoReader::countLoans()
{
    int depth = 1;
    while (depth > 0) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            m_loans += m_xml.name() == QLatin1String("loan");
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

void TellicoReader::readFields()
{
    const qint64 line = m_xml.lineNumber();
    const qint64 column = m_xml.columnNumber() + 1;
    while (nextChild()) {
        if (m_xml.name() != QLatin1String("field"))
            fail(QStringLiteral("<%1> among the fields").arg(shownName(m_xml.name())));
        takeField();
    }
    m_haveFields = true;

    // Every field must go somewhere: a column, or left out as the user said.
    QStringList unmapped;
    std::array<const TellicoField *, core::columnCount> taken{};
    for (const TellicoField &field : m_fields) {
        if (field.type == imageType)
            continue;
        if (field.column == FieldMap::dropped - 1) {
            unmapped << QStringLiteral("%1 (%2)").arg(quotedText(field.title),
                                                      shownName(field.name));
            continue;
        }
        if (field.column < 0)
            continue;
        const TellicoField *&other = taken[static_cast<size_t>(field.column)];
        if (other)
            throw DataError(m_name, QStringLiteral("line %1, column %2: the fields %3 and "
                                                   "%4 both go into the column \"%5\"")
                                        .arg(line)
                                        .arg(column)
                                        .arg(quotedText(other->title), quotedText(field.title),
                                             columnTitle(field.column)));
        other = &field;
    }
    if (!unmapped.isEmpty())
        throw DataError(
            m_name, QStringLiteral("line %1, column %2: %3 %4 no column of a catalogue; say where "
                                   "with --map FIELD=COLUMN, or leave out with --drop FIELD")
                        .arg(line)
                        .arg(column)
                        .arg(unmapped.size() == 1 ? QStringLiteral("the field")
                                                  : QStringLiteral("the fields"),
                             unmapped.join(QStringLiteral(", ")) +
                                 (unmapped.size() == 1 ? QStringLiteral(" matches")
                                                       : QStringLiteral(" match"))));
}

void TellicoReader::takeField()
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    TellicoField field;
    field.name = attributes.value(QLatin1String("name")).toString();
    field.title = attributes.value(QLatin1String("title")).toString();
    field.type = attributes.value(QLatin1String("type")).toInt();
    field.multiple = (attributes.value(QLatin1String("flags")).toInt() & allowMultiple) != 0 ||
                     field.type == tableType;
    if (field.name.isEmpty())
        fail(QStringLiteral("a field without a name"));
    if (elementField(field.name))
        fail(QStringLiteral("the field %1 is given twice").arg(shownName(field.name)));
    if (const std::optional<int> mapped = m_map.find(field.name, field.title))
        field.column = *mapped;
    else if (const std::optional<int> own = columnByTitle(field.title, Qt::CaseInsensitive))
        field.column = *own;
    else
        field.column = FieldMap::dropped - 1; // said nowhere
    skipElement();                            // its properties say nothing a catalogue keeps
    m_byElement.emplace_back(field.name, m_fields.size());
    if (field.multiple)
        m_byElement.emplace_back(field.name + QLatin1Char('s'), m_fields.size());
    m_fields.push_back(field);
}

QString TellicoReader::readDate()
{
    // Our Date's form, a part not given left open.
    QString year = QStringLiteral("----");
    QString month = QStringLiteral("--");
    QString day = QStringLiteral("--");
    while (nextChild()) {
        const QStringView part = m_xml.name();
        QString *into = part == QLatin1String("year")    ? &year
                        : part == QLatin1String("month") ? &month
                        : part == QLatin1String("day")   ? &day
                                                         : nullptr;
        if (!into)
            fail(QStringLiteral("<%1> in a date").arg(part));
        const QString text = readText().trimmed();
        if (!text.isEmpty())
            *into = into == &year ? text : text.rightJustified(2, QLatin1Char('0'));
    }
    return year + QLatin1Char('/') + month + QLatin1Char('/') + day;
}

QString TellicoReader::readValue(const TellicoField &field)
{
    if (field.type == dateType)
        return readDate();
    if (field.type != tableType)
        return readText();
    // A table's row: its columns, or a text alone.
    QString row;
    bool columns = false;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
            if (!columns)
                row += m_xml.text();
            else if (!m_xml.isWhitespace())
                fail(QStringLiteral("text between a table's columns"));
            break;
        case QXmlStreamReader::StartElement:
            if (m_xml.name() != QLatin1String("column"))
                fail(QStringLiteral("<%1> in a table's row").arg(shownName(m_xml.name())));
            if (!columns)
                row.clear(); // whitespace before the first column
            else
                row += columnSeparator;
            columns = true;
            row += readText();
            break;
        case QXmlStreamReader::EndElement:
            return row;
        default:
            break;
        }
    }
}

void TellicoReader::readEntry()
{
    for (QString &text : m_texts)
        text.clear();
    m_seen.assign(m_fields.size(), false);
    while (nextChild()) {
        const std::optional<size_t> found = elementField(m_xml.name());
        if (!found)
            fail(QStringLiteral("entry %1 holds <%2>, which no field names")
                     .arg(m_entries + 1)
                     .arg(shownName(m_xml.name())));
        const TellicoField &field = m_fields[*found];
        if (m_seen[*found])
            fail(QStringLiteral("entry %1 gives the field %2 twice")
                     .arg(m_entries + 1)
                     .arg(shownName(field.name)));
        m_seen[*found] = true;
        QString value;
        if (field.multiple && m_xml.name() != field.name) {
            // The plural element: one child a value.
            QStringList values;
            while (nextChild()) {
                if (m_xml.name() != field.name)
                    fail(QStringLiteral("<%1> among the values of %2")
                             .arg(shownName(m_xml.name()), shownName(field.name)));
                values << readValue(field);
            }
            value = values.join(valueSeparator);
        } else {
            value = readValue(field);
        }
        if (field.type == imageType) {
            m_images += !value.isEmpty();
            continue;
        }
        if (field.column < 0)
            continue;
        m_texts[static_cast<size_t>(field.column)] = value;
    }
    ++m_entries;
    std::array<QByteArrayView, 8> texts;
    for (size_t c = 0; c < texts.size(); ++c) {
        m_utf8[c] = m_texts[c].toUtf8();
        texts[c] = m_utf8[c];
    }
    m_rows.append(m_encoder.encodeRow(texts, m_encoded));
}

} // namespace

TellicoSkipped readTellico(ImportInput &input, QIODevice &device, const FieldMap &fields,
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
        InputDevice xml(xmlInput, declaresUtf8(xmlInput.available()));
        TellicoReader reader(xml, inputName, fields, encoder, rows);
        reader.deviceFailure = [&] {
            const std::optional<DataError> failure = below ? below() : std::nullopt;
            return failure ? failure : xml.failure();
        };
        reader.read();
        return TellicoSkipped{reader.images(), reader.loans()};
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
            if (spool.write(bytes.data(), bytes.size()) != bytes.size())
                throw cannot();
            input.consume(bytes.size());
        } while (input.fill());
        archive = &spool;
    }
    ZipMember member(*archive, input.name(), "tellico.xml");
    const QString memberName = input.name() + QStringLiteral(", tellico.xml");
    ImportInput memberInput(member, memberName);
    return readXml(memberInput, memberName, [&member] { return member.failure(); });
}

} // namespace formats
