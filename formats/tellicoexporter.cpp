#include "formats/tellicoexporter.h"

#include "formats/fields.h"

#include <algorithm>

namespace formats {

namespace {

// Tellico's field types and its "no formatting" flag.
constexpr const char *lineType = "1";
constexpr const char *paragraphType = "2";
constexpr int remarksColumn = core::columnCount - 1;

// The control characters that XML 1.0 cannot carry: all below a space but tab, line feed and
// carriage return.
bool isUncarried(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
}

// An attribute's value, whose whitespace a reader would otherwise turn into spaces.
QByteArray attribute(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\t'), QLatin1String("&#9;"))
        .replace(QLatin1Char('\n'), QLatin1String("&#10;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    for (QChar &c : escaped) {
        if (c.unicode() < 0x20)
            c = QChar(0xFFFD);
    }
    return escaped.toUtf8();
}

} // namespace

const char *TellicoExporter::fieldName(int column)
{
    return jsonKeys[static_cast<size_t>(column)];
}

TellicoExporter::TellicoExporter(const core::CodePage &codePage) : Exporter(codePage)
{
    // XML 1.0 has no way to carry the other control characters, not even as references.
    for (int b = 0; b < 0x20; ++b) {
        if (b != '\t' && b != '\n')
            m_bytes.escape(static_cast<char>(b), "\xEF\xBF\xBD");
    }
    m_bytes.escape('\r', "&#13;"); // a reader turns a carriage return as it stands into \n
    m_bytes.escape('&', "&amp;");
    m_bytes.escape('<', "&lt;");
    m_bytes.escape('>', "&gt;"); // "]]>" may not stand in a text
    for (int c = 0; c < core::columnCount; ++c) {
        m_open[c] = QByteArray("   <") + fieldName(c) + '>';
        m_close[c] = QByteArray("</") + fieldName(c) + ">\n";
    }
}

void TellicoExporter::begin(const QString &title, qint64, Output &out)
{
    m_written = 0;
    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE tellico PUBLIC \"-//Robby Stephenson/DTD Tellico V11.0//EN\" "
              "\"http://periapsis.org/tellico/dtd/v11/tellico.dtd\">\n"
              "<tellico xmlns=\"http://periapsis.org/tellico/\" syntaxVersion=\"11\">\n"
              " <collection title=\"");
    out.write(attribute(title));
    out.write("\" type=\"1\">\n  <fields>\n");
    for (int c = 0; c < core::columnCount; ++c) {
        const bool remarks = c == remarksColumn;
        const QByteArray category = remarks ? core::columnTitles[remarksColumn] : "General";
        out.write("   <field name=\"" + QByteArray(fieldName(c)) + "\" title=\"" +
                  core::columnTitles[static_cast<size_t>(c)] + "\" category=\"" + category +
                  "\" type=\"" + (remarks ? paragraphType : lineType) +
                  "\" flags=\"0\" format=\"4\"/>\n");
    }
    out.write("  </fields>\n");
}

void TellicoExporter::writeRow(const RowTexts &row, Output &out)
{
    out.write("  <entry id=\"" + QByteArray::number(++m_written) + "\">\n");
    // Tellico writes no element for an empty text.
    for (int c = 0; c < core::columnCount; ++c) {
        const QByteArrayView text = row[static_cast<size_t>(c)];
        if (text.isEmpty())
            continue;
        out.write(m_open[c]);
        m_replaced += std::count_if(text.begin(), text.end(), isUncarried);
        m_bytes.append(out, text);
        out.write(m_close[c]);
    }
    out.write("  </entry>\n");
}

void TellicoExporter::end(Output &out)
{
    out.write(" </collection>\n</tellico>\n");
}

} // namespace formats
