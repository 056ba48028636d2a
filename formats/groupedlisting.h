#pragma once

#include "formats/exporters.h"
#include "formats/output.h"
#include "formats/rowtexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace core {
class CodePage;
} // namespace core

namespace formats {

// Rows written with the number of the group each belongs to, in one of the text formats as
// export writes them: CSV, TSV and HTML with a first column "Group", JSON's objects with a
// first key "group". The rows may be written by several writers at once, each with a part
// of them (see RowWriter); the head and the tail go once around them all.
class GroupedListing
{
public:
    // The formats it writes: export's but tellico, whose entries have no room for a group.
    static QStringList formats();

    // `columns` as export's --columns gives them, every column when empty; `csv` as export's
    // --delimiter and --spreadsheet give it.
    GroupedListing(const QString &format, const core::CodePage &codePage,
                   std::span<const int> columns, const CsvForm &csv = {});

    // What comes before the `count` rows, and after them.
    QByteArray head(const QString &title, qint64 count) const;
    QByteArray tail(qint64 count) const;

    // Writes rows: one a thread.
    class RowWriter
    {
    public:
        // `index` counts the rows of the whole listing from 0.
        void write(qint32 group, qint64 index, const RowTexts &row, Output &out);

    private:
        friend class GroupedListing;
        explicit RowWriter(const GroupedListing &listing);
        const GroupedListing &m_listing;
        std::unique_ptr<Exporter> m_exporter;
    };
    RowWriter rowWriter() const { return RowWriter(*this); }

private:
    QString m_format;
    const core::CodePage &m_codePage;
    CsvForm m_csv;
    std::vector<int> m_columns; // as given
    std::vector<int> m_order;   // every column when none are given
};

} // namespace formats
