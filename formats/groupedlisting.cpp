/*
 * Lays out a listing whose rows carry a group number in front of the chosen columns. head() and
 * tail() give the text around the rows, and a RowWriter writes the rows in between, all with
 * exporters made from the same format, form and columns. Outside JSON, the head is the exporter's
 * own with a Group column put in.
 */
#include "formats/groupedlisting.h"

#include "core/columns.h"
#include "formats/exporterfactory.h"
#include "formats/fields.h"

#include <QBuffer>

#include <functional>
#include <numeric>

namespace formats {

namespace {

QByteArray laidOut(const std::function<void(Output &)> &write)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    Output out(device, QString());
    write(out);
    // What the Output still holds must reach the array before it is returned.
    out.flush();
    return bytes;
}

} // namespace

QStringList GroupedListing::formats()
{
    QStringList names = exportFormats();
    names.removeAll(QStringLiteral("tellico"));
    return names;
}

GroupedListing::GroupedListing(const QString &format, const core::CodePage &codePage,
                               std::span<const int> columns, const CsvForm &csv)
    : m_format(format), m_codePage(codePage), m_csv(csv), m_columns(columns.begin(), columns.end()),
      m_order(m_columns)
{
    // m_columns stays empty, which makeExporter() takes for every column, while the loops in
    // RowWriter::write() need the numbers spelled out.
    if (m_order.empty()) {
        m_order.resize(core::columnCount);
        std::iota(m_order.begin(), m_order.end(), 0);
    }
}

QByteArray GroupedListing::head(const QString &title, qint64 count) const
{
    // No line break here: the row with index 0 brings its own.
    if (m_format == QLatin1String("json"))
        return "[";
    // What export writes before the rows, with a first column of its own.
    const std::unique_ptr<Exporter> exporter = makeExporter(m_format, m_codePage, m_csv, m_columns);
    QByteArray head = laidOut([&](Output &out) { exporter->begin(title, count, out); });
    // The byte order mark must stay the first three bytes, so Group goes in behind it. In a page,
    // the title cannot be mistaken for the header row's tags, since htmlName() has escaped its
    // angle brackets.
    if (m_format == QLatin1String("csv"))
        head.insert(m_csv.spreadsheet ? 3 : 0,
                    QByteArray("Group") + m_csv.delimiter); // after the BOM
    else if (m_format == QLatin1String("tsv"))
        head.prepend("Group\t");
    else
        head.replace("<thead><tr>", "<thead><tr><th>Group</th>");
    return head;
}

QByteArray GroupedListing::tail(qint64 count) const
{
    // The count has to come from the caller: an exporter made here has written no rows, and its
    // end() would close the array as an empty one.
    if (m_format == QLatin1String("json"))
        return count == 0 ? "]\n" : "\n]\n";
    const std::unique_ptr<Exporter> exporter = makeExporter(m_format, m_codePage, m_csv, m_columns);
    return laidOut([&](Output &out) { exporter->end(out); });
}

GroupedListing::RowWriter::RowWriter(const GroupedListing &listing)
    : m_listing(listing), m_exporter(makeExporter(listing.m_format, listing.m_codePage,
                                                  listing.m_csv, listing.m_columns))
{}

void GroupedListing::RowWriter::write(qint32 group, qint64 index, const RowTexts &row, Output &out)
{
    const QByteArray number = QByteArray::number(group);
    const QString &format = m_listing.m_format;
    if (format == QLatin1String("json")) {
        // The cast holds because makeExporter() returns a JsonExporter for this name. Its
        // writeObject() is no use here, as its first key opens the object, where the group has to
        // stand.
        const auto &json = static_cast<const JsonExporter &>(*m_exporter);
        out.write(index == 0 ? "\n{\"group\": " : ",\n{\"group\": ");
        out.write(number);
        for (const int c : m_listing.m_order) {
            out.write(", \"");
            out.write(jsonKeys[static_cast<size_t>(c)]);
            out.write("\": \"");
            json.writeText(row[static_cast<size_t>(c)], out);
            out.write('"');
        }
        out.write("}");
    } else if (format == QLatin1String("html")) {
        const auto &html = static_cast<const HtmlExporter &>(*m_exporter);
        out.write("<tr><td>");
        out.write(number);
        out.write("</td>");
        for (const int c : m_listing.m_order) {
            out.write("<td>");
            html.writeText(row[static_cast<size_t>(c)], out);
            out.write("</td>");
        }
        out.write("</tr>\n");
    } else {
        // The number is digits, with a minus if below zero, and goes in front without quotes; the
        // exporter then writes its usual line. In a TSV, group 3 puts 3 and a tab before the row.
        out.write(number);
        out.write(format == QLatin1String("csv") ? m_listing.m_csv.delimiter : '\t');
        m_exporter->writeRow(row, out);
    }
}

} // namespace formats
