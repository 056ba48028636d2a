/*
 * Lays out the rows of a row model as JSON, CSV, TSV or HTML. Each constructor enters its format's
 * escapes in the inherited table m_bytes, and write() then passes the cell texts through that
 * table, while keys, titles and markup go to the output directly. CSV and TSV share one line loop
 * and differ in separator, line end, quoting and escapes. makeExporter() chooses the class by
 * format name.
 */
#include "cli/exporters.h"

#include "cli/fields.h"
#include "core/rowmodel.h"

#include <QByteArray>

namespace cli {

namespace {

constexpr int cells = core::RowModel::cellCount;

// Separators go between titles, not after the last. The titles are joined as they stand, without
// escapes or quotes, so none may hold the separator, a quote or a line break.
QByteArray titleLine(char separator, const char *lineEnd)
{
    QByteArray line;
    for (int c = 0; c < cells; ++c) {
        if (c != 0)
            line += separator;
        line += columnTitles[static_cast<size_t>(c)];
    }
    return line + lineEnd;
}

} // namespace

void Exporter::writeDelimited(const core::RowModel &rows, Output &out, char separator,
                              const char *lineEnd,
                              bool (*needsQuotes)(QByteArrayView, char separator),
                              bool guardFormulas) const
{
    out.write(titleLine(separator, lineEnd));
    for (int r = 0; r < rows.count(); ++r) {
        for (int c = 0; c < cells; ++c) {
            if (c != 0)
                out.write(separator);
            const QByteArrayView text = rows.cellText(r, c);
            // Decided on the cell's bytes before any escape is applied. The apostrophe goes inside
            // the quotes, as part of the text: with a comma as separator and the guard on, =1,2
            // becomes "'=1,2".
            const bool quoted = needsQuotes(text, separator);
            if (quoted)
                out.write('"');
            if (guardFormulas && looksLikeFormula(text))
                out.write('\'');
            m_bytes.append(out, text);
            if (quoted)
                out.write('"');
        }
        out.write(lineEnd);
    }
}

// ---- JSON

JsonExporter::JsonExporter(const core::CodePage &codePage) : Exporter(codePage)
{
    static const char hex[] = "0123456789abcdef";
    for (int b = 0; b < 0x20; ++b) {
        const char escaped[6] = {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
        m_bytes.escape(static_cast<char>(b), QByteArrayView(escaped, 6));
    }
    // These come after the loop because five of them replace a general form set there.
    m_bytes.escape('\b', "\\b");
    m_bytes.escape('\f', "\\f");
    m_bytes.escape('\n', "\\n");
    m_bytes.escape('\r', "\\r");
    m_bytes.escape('\t', "\\t");
    m_bytes.escape('"', "\\\"");
    m_bytes.escape('\\', "\\\\");
}

void JsonExporter::write(const core::RowModel &rows, const QString &, Output &out)
{
    // The keys with their quotes and colons, ready to copy.
    QByteArray keys[cells];
    // Each key also carries the opening quote of its value, so the row loop adds just the closing
    // one. The first key opens the object, as in {"key": ", and later ones start with a comma.
    for (int c = 0; c < cells; ++c)
        keys[c] = QByteArray(c == 0 ? "{\"" : ", \"") + jsonKeys[static_cast<size_t>(c)] + "\": \"";

    out.write("[");
    for (int r = 0; r < rows.count(); ++r) {
        // The comma goes in front of a row, not behind it, so the last object has none after it.
        out.write(r == 0 ? "\n" : ",\n");
        for (int c = 0; c < cells; ++c) {
            out.write(keys[c]);
            m_bytes.append(out, rows.cellText(r, c));
            out.write('"');
        }
        out.write("}");
    }
    // With no rows the result is [] on one line; otherwise the bracket closes on a line of its
    // own.
    out.write(rows.count() == 0 ? "]\n" : "\n]\n");
}

// ---- CSV

CsvExporter::CsvExporter(const core::CodePage &codePage, const CsvForm &form)
    : Exporter(codePage), m_form(form)
{
    // Only a quoted text can hold a quote, and it doubles it.
    m_bytes.escape('"', "\"\"");
}

void CsvExporter::write(const core::RowModel &rows, const QString &, Output &out)
{
    if (m_form.spreadsheet)
        out.write(
            "\xEF\xBB\xBF"); // without it, spreadsheets take the text for the locale's code page
    // Quotes only where a text needs them.
    writeDelimited(
        rows, out, m_form.delimiter, "\r\n",
        [](QByteArrayView text, char separator) {
            // The test follows the chosen delimiter: with ";" the text a,b stays bare and a;b is
            // quoted. A carriage return or line feed alone is enough for quotes.
            return text.contains(separator) || text.contains('"') || text.contains('\r') ||
                   text.contains('\n');
        },
        m_form.spreadsheet);
}

// ---- TSV

TsvExporter::TsvExporter(const core::CodePage &codePage) : Exporter(codePage)
{
    // The backslash is escaped too, so that a reader can tell a tab, written \t, from a backslash
    // followed by the letter t, written \\t.
    m_bytes.escape('\t', "\\t");
    m_bytes.escape('\n', "\\n");
    m_bytes.escape('\r', "\\r");
    m_bytes.escape('\\', "\\\\");
}

void TsvExporter::write(const core::RowModel &rows, const QString &, Output &out)
{
    // No quotes are needed, since the escapes leave no tab or line break inside a text. A quote in
    // a cell is therefore an ordinary character.
    writeDelimited(rows, out, '\t', "\n", [](QByteArrayView, char) { return false; });
}

// ---- HTML

HtmlExporter::HtmlExporter(const core::CodePage &codePage) : Exporter(codePage)
{
    // Control characters have no place in a page; tab and line breaks stay as they are.
    for (int b = 0; b < 0x20; ++b) {
        // The replacement is U+FFFD in UTF-8, three bytes for one control character.
        if (b != '\t' && b != '\n' && b != '\r')
            m_bytes.escape(static_cast<char>(b), "\xEF\xBF\xBD");
    }
    m_bytes.escape('&', "&amp;");
    m_bytes.escape('<', "&lt;");
    m_bytes.escape('>', "&gt;");
    m_bytes.escape('"', "&quot;");
    m_bytes.escape('\'', "&#39;");
}

void HtmlExporter::write(const core::RowModel &rows, const QString &title, Output &out)
{
    // The title is a QString, not code page bytes, so Qt escapes and encodes it instead of
    // m_bytes. The result serves both the title element and the heading.
    const QByteArray name = title.toHtmlEscaped().toUtf8();
    const int n = rows.count();
    out.write("<!DOCTYPE html>\n"
              "<html lang=\"en\">\n"
              "<head>\n"
              "<meta charset=\"utf-8\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<meta name=\"generator\" content=\"tembrolia-cli\">\n"
              "<title>");
    out.write(name);
    // The pre-wrap rule for cells makes the tabs and line breaks that the constructor lets through
    // visible in the table.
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
    out.write("</p>\n<table>\n<thead><tr>");
    for (int c = 0; c < cells; ++c) {
        out.write("<th>");
        out.write(columnTitles[static_cast<size_t>(c)]);
        out.write("</th>");
    }
    out.write("</tr></thead>\n<tbody>\n");
    // A catalogue without rows still gives a complete page: "0 entries", the column titles and an
    // empty table body.
    for (int r = 0; r < n; ++r) {
        out.write("<tr>");
        for (int c = 0; c < cells; ++c) {
            out.write("<td>");
            m_bytes.append(out, rows.cellText(r, c));
            out.write("</td>");
        }
        out.write("</tr>\n");
    }
    out.write("</tbody>\n</table>\n</body>\n</html>\n");
}

// ---- choosing one

QStringList exportFormats()
{
    // The names must match those tested in makeExporter().
    return {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv"),
            QStringLiteral("html")};
}

std::unique_ptr<Exporter> makeExporter(const QString &format, const core::CodePage &codePage,
                                       const CsvForm &csv)
{
    if (format == QLatin1String("csv"))
        return std::make_unique<CsvExporter>(codePage, csv);
    if (format == QLatin1String("tsv"))
        return std::make_unique<TsvExporter>(codePage);
    if (format == QLatin1String("html"))
        return std::make_unique<HtmlExporter>(codePage);
    // Takes "json" and also any name not matched above, so a format added to exportFormats()
    // without a branch here would come out as JSON. Checking the name is left to the caller.
    return std::make_unique<JsonExporter>(codePage);
}

} // namespace cli
