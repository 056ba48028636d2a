#pragma once

#include "formats/exporters.h"

namespace formats {

// A Tellico collection (Tellico's XML, syntax version 11), which Tellico opens as it stands: a
// custom collection of eight fields titled as our columns, "Additional remarks" a paragraph, the
// others one-line text (the Date too: Tellico's dates have no room for a part left open). Bare
// XML rather than Tellico's zip, so that it streams to standard output in any size.
class TellicoExporter : public Exporter
{
public:
    explicit TellicoExporter(const core::CodePage &codePage);
    void begin(const QString &title, qint64 count, Output &out) override;
    void writeRow(const RowTexts &row, Output &out) override;
    void end(Output &out) override;
    qint64 replacedCharacters() const override { return m_replaced; }

    // The fields' names: our JSON keys.
    static const char *fieldName(int column);

private:
    QByteArray m_open[core::columnCount];  // "   <name>"
    QByteArray m_close[core::columnCount]; // "</name>\n"
    qint64 m_written = 0;
    qint64 m_replaced = 0; // control characters written as U+FFFD
};

} // namespace formats
