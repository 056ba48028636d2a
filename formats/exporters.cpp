/*
 * Writes a catalogue's rows as JSON, CSV, TSV or an HTML page. An exporter's constructor sets the
 * format's escapes in the inherited byte table; then begin(), writeRow() for one row after another
 * and end() send their output to the Output. Titles, keys and rows go through the first m_width
 * entries of m_order, so the columns must be settled before begin(), or the header and the rows
 * would disagree. CSV and TSV share the helpers for a title line and a delimited line.
 */
#include "formats/exporters.h"

#include "core/codepage.h"
#include "core/rowmodel.h"
#include "formats/fields.h"
#include "formats/shown.h"

#include <QByteArray>

#include <algorithm>

namespace formats {

namespace {

// A character that has no place in a page: the control characters, C0 (but tab and line
// breaks), DEL and C1, which a browser does not show and a terminal would obey.
bool hasNoPlaceInHtml(char16_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

// HTML's own characters, as references.
const char *htmlReference(char16_t c)
{
    // Null says that the character stands for itself; both callers test for it.
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

constexpr char16_t replacement = 0xFFFD;

// A name, such as the file's, escaped as the texts are; a byte of a file name that is not UTF-8
// (a lone surrogate, see core/localnames.h) becomes U+FFFD as well.
QByteArray htmlName(const QString &name)
{
    QString escaped;
    escaped.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // A whole pair is copied and the index moved past its second half, so that only a lone
        // surrogate reaches the next branch. The length test comes first because a high surrogate
        // may be the last unit of the name.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            escaped.append(name[i]).append(name[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c) || hasNoPlaceInHtml(c)) {
            escaped.append(QChar(replacement));
        } else if (const char *reference = htmlReference(c)) {
            escaped.append(QLatin1String(reference));
        } else {
            escaped.append(QChar(c));
        }
    }
    return escaped.toUtf8();
}

} // namespace

void Exporter::write(const core::RowModel &rows, const QString &title, Output &out)
{
    begin(title, rows.count(), out);
    for (int r = 0; r < rows.count(); ++r)
        writeRow(textsOf(rows, r), out);
    end(out);
}

void Exporter::setColumns(std::span<const int> columns)
{
    // The copy below fills m_order from its start, so a longer list would run past the array.
    // Entries from m_width on keep their old values and are not read: for the columns 3 and 1,
    // m_width is 2 and m_order begins 3, 1, 2. The numbers later index the row's texts and the
    // titles, so they must be valid columns.
    Q_ASSERT(!columns.empty() && columns.size() <= m_order.size());
    m_width = static_cast<int>(columns.size());
    std::copy(columns.begin(), columns.end(), m_order.begin());
}

void Exporter::writeTitleLine(Output &out, char separator, const char *lineEnd) const
{
    for (int i = 0; i < m_width; ++i) {
        if (i != 0)
            out.write(separator);
        out.write(core::columnTitles[static_cast<size_t>(m_order[i])]);
    }
    out.write(lineEnd);
}

void Exporter::writeDelimited(const RowTexts &row, Output &out, char separator, const char *lineEnd,
                              bool (*needsQuotes)(QByteArrayView, char separator),
                              bool guardFormulas) const
{
    for (int i = 0; i < m_width; ++i) {
        if (i != 0)
            out.write(separator);
        const QByteArrayView text = row[static_cast<size_t>(m_order[i])];
        // Decided on the text as it is in the row, before its escapes are written.
        const bool quoted = needsQuotes(text, separator);
        if (quoted)
            out.write('"');
        // The apostrophe goes inside the quotes, where it is part of the cell: with a comma as
        // separator, =1,2 is written as "'=1,2".
        if (guardFormulas && looksLikeFormula(text))
            out.write('\'');
        m_bytes.append(out, text);
        if (quoted)
            out.write('"');
    }
    out.write(lineEnd);
}

// ---- JSON

JsonExporter::JsonExporter(const core::CodePage &codePage) : Exporter(codePage)
{
    static const char hex[] = "0123456789abcdef";
    for (int b = 0; b < 0x20; ++b) {
        const char escaped[6] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
        m_bytes.escape(static_cast<char>(b), QByteArrayView(escaped, 6));
    }
    m_bytes.escape('\b', "\\b");
    m_bytes.escape('\f', "\\f");
    m_bytes.escape('\n', "\\n");
    m_bytes.escape('\r', "\\r");
    m_bytes.escape('\t', "\\t");
    m_bytes.escape('"', "\\\"");
    m_bytes.escape('\\', "\\\\");
    makeKeys();
}

void JsonExporter::setColumns(std::span<const int> columns)
{
    // The base goes first, since makeKeys() reads the m_order and m_width it sets.
    Exporter::setColumns(columns);
    makeKeys();
}

void JsonExporter::makeKeys()
{
    // The first key also opens the object and the others bring their comma, so writeObject() adds
    // only the text and its closing quote. For the columns 3 and 0 the keys are {"real_name": "
    // and , "id": ".
    for (int i = 0; i < m_width; ++i)
        m_keys[i] = QByteArray(i == 0 ? "{\"" : ", \"") +
                    jsonKeys[static_cast<size_t>(m_order[i])] + "\": \"";
}

void JsonExporter::begin(const QString &, qint64, Output &out)
{
    // Starting again at zero lets one exporter write several documents, each with its first row
    // free of a comma.
    m_written = 0;
    out.write("[");
}

void JsonExporter::writeRow(const RowTexts &row, Output &out)
{
    // The comma comes before a row, not after it, so no row needs to know whether it is the last.
    out.write(m_written++ == 0 ? "\n" : ",\n");
    writeObject(row, out);
}

void JsonExporter::writeObject(const RowTexts &row, Output &out) const
{
    for (int i = 0; i < m_width; ++i) {
        out.write(m_keys[i]);
        m_bytes.append(out, row[static_cast<size_t>(m_order[i])]);
        out.write('"');
    }
    out.write("}");
}

void JsonExporter::end(Output &out)
{
    // The last object has no line break after it, so one goes before the bracket. Without rows the
    // bracket closes right after the opening one, as [].
    out.write(m_written == 0 ? "]\n" : "\n]\n");
}

// ---- CSV

CsvExporter::CsvExporter(const core::CodePage &codePage, const CsvForm &form)
    : Exporter(codePage), m_form(form)
{
    // Only a quoted text can hold a quote, and it doubles it.
    m_bytes.escape('"', "\"\"");
}

void CsvExporter::begin(const QString &, qint64, Output &out)
{
    if (m_form.spreadsheet)
        out.write(
            "\xEF\xBB\xBF"); // without it, spreadsheets take the text for the locale's code page
    writeTitleLine(out, m_form.delimiter, "\r\n");
}

void CsvExporter::writeRow(const RowTexts &row, Output &out)
{
    // Quotes only where a text needs them.
    writeDelimited(
        row, out, m_form.delimiter, "\r\n",
        [](QByteArrayView text, char separator) {
            // The separator arrives as an argument because a lambda passed as a plain function
            // pointer cannot capture the form. With a semicolon as delimiter, a;b is quoted and
            // a,b is not.
            return text.contains(separator) || text.contains('"') || text.contains('\r') ||
                   text.contains('\n');
        },
        m_form.spreadsheet);
}

// ---- TSV

TsvExporter::TsvExporter(const core::CodePage &codePage, Reader reader) : Exporter(codePage)
{
    if (reader == Reader::terminal) {
        m_bytes = shownBytes(codePage); // its escapes of these four are the TSV form's
        return;
    }
    // The backslash needs its own escape for the form to be read back: a tab becomes \t, while a
    // backslash followed by the letter t becomes \\t.
    m_bytes.escape('\t', "\\t");
    m_bytes.escape('\n', "\\n");
    m_bytes.escape('\r', "\\r");
    m_bytes.escape('\\', "\\\\");
}

void TsvExporter::begin(const QString &, qint64, Output &out)
{
    writeTitleLine(out, '\t', "\n");
}

void TsvExporter::writeRow(const RowTexts &row, Output &out)
{
    writeLine(row, out);
}

void TsvExporter::writeLine(const RowTexts &row, Output &out) const
{
    // Nothing is quoted here: the escapes keep tabs and line breaks out of the texts, so those
    // left in the line are the format's own. A quote inside a text is written as it is.
    writeDelimited(row, out, '\t', "\n", [](QByteArrayView, char) { return false; });
}

// ---- HTML

HtmlExporter::HtmlExporter(const core::CodePage &codePage) : Exporter(codePage)
{
    // By the character each byte stands for in the code page, as htmlName() goes.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // Going by the character and not the byte keeps a letter that the code page places between
        // 0x80 and 0x9F; only a byte that stands for a control character there is replaced. The
        // three bytes written for it are U+FFFD in UTF-8, the same mark htmlName() leaves.
        const char16_t c = codePage.toCharacter(byte);
        if (hasNoPlaceInHtml(c))
            m_bytes.escape(byte, "\xEF\xBF\xBD");
        else if (const char *reference = htmlReference(c))
            m_bytes.escape(byte, reference);
    }
}

void HtmlExporter::begin(const QString &title, qint64 n, Output &out)
{
    // Escaped once for both places it appears in, the page's title and its heading.
    const QByteArray name = htmlName(title);
    out.write("<!DOCTYPE html>\n"
              "<html lang=\"en\">\n"
              "<head>\n"
              "<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<meta name=\"generator\" content=\"tembrolia-cli\">\n"
              "<title>");
    out.write(name);
    out.write("</title>\n"
              "<style>\n"
              "body { font-family: system-ui, sans-serif; margin: 2em; color: #222; "
              "background: #fff; }\n"
              "h1 { font-size: 1.4em; margin-bottom: 0.2em; }\n"
              "p.count { color: #666; margin-top: 0; }\n"
              "table { border-collapse: collapse; width: 100%; font-size: 0.9em; }\n"
              "th, td { border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; "
              "vertical-align: top; white-space: pre-wrap; }\n"
              "thead th { background: #eee; position: sticky; top: 0; }\n"
              "tbody tr:nth-child(even) { background: #f7f7f7; }\n"
              "</style>\n"
              "</head>\n"
              "<body>\n"
              "<h1>");
    out.write(name);
    out.write("</h1>\n<p class=\"count\">");
    out.write(QByteArray::number(n) + (n == 1 ? " entry" : " entries"));
    // GroupedListing::head() looks for the opening tags of this header row to put its own column
    // in, so a change to them must be made there too.
    out.write("</p>\n<table>\n<thead><tr>");
    for (int i = 0; i < m_width; ++i) {
        out.write("<th>");
        out.write(core::columnTitles[static_cast<size_t>(m_order[i])]);
        out.write("</th>");
    }
    out.write("</tr></thead>\n<tbody>\n");
}

void HtmlExporter::writeRow(const RowTexts &row, Output &out)
{
    out.write("<tr>");
    for (int i = 0; i < m_width; ++i) {
        out.write("<td>");
        m_bytes.append(out, row[static_cast<size_t>(m_order[i])]);
        out.write("</td>");
    }
    out.write("</tr>\n");
}

void HtmlExporter::end(Output &out)
{
    out.write("</tbody>\n</table>\n</body>\n</html>\n");
}

} // namespace formats
