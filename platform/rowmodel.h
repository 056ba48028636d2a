#pragma once

#include "platform/codepage.h"
#include "platform/digitsort.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace platform {

// The rows of a report-style list: each row holds eight 8-bit texts in the code page and a
// 32-bit row key. It offers exactly the row operations the catalogue needs, and shows the rows
// to a view through the item-model interface.
//
// Row keys are the rows' positions at every moment: every insertion, deletion and sort
// renumbers them, so keys stay distinct and a row is found by its key in constant time.
//
// The texts live in large blocks rather than one allocation per cell; a text read with
// cellText() stays valid until the next change to the rows.
class RowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int cellCount = 8;
    using Compare = platform::Compare;

    explicit RowModel(QObject *parent = nullptr);
    ~RowModel() override;

    // Columns shown; the rows hold all eight texts whether or not their columns exist.
    void insertColumn(int index, const QString &title);
    QString columnTitle(int column) const { return m_titles.value(column); }

    // ---- row operations
    // A row of eight empty texts at index n (n equal to the count appends), keyed n.
    int insertEmptyRow(int n);
    bool setCellText(int row, int column, QByteArrayView text);
    QByteArrayView cellText(int row, int column) const;
    int count() const { return static_cast<int>(m_rows.size()); }
    void deleteRow(int row);
    void deleteAllRows();
    int findRowByKey(qint32 key) const;
    qint32 rowKey(int row) const { return row; }
    // Orders the rows with `compare`, stable for rows it finds equal. The comparison may read
    // the rows while the sort runs: they move only once it is done. `digit`, when given, gives
    // the same order faster (see sortByDigits).
    void sortRows(Compare compare, const void *params, SortDigit digit = nullptr);

    // Sets aside room for what is about to be inserted; a hint that changes nothing else.
    void reserve(qsizetype rows, qsizetype textBytes);
    // Bytes held for texts, garbage included, and for the rows' records.
    qsizetype memoryUsed() const;

    // Many changes at once: views see one reset at the end instead of a signal per change.
    class BulkChange
    {
    public:
        explicit BulkChange(RowModel &model);
        ~BulkChange();
        BulkChange(const BulkChange &) = delete;
        BulkChange &operator=(const BulkChange &) = delete;

    private:
        RowModel &m_model;
    };

    // ---- item model
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row
    {
        quint32 block = 0;
        quint32 offset = 0;
        // End of each text, counted from `offset`; the row's texts lie one after the other.
        std::array<quint32, cellCount> ends{};
        quint32 size() const { return ends.back(); }
    };
    struct Block
    {
        std::unique_ptr<char[]> data;
        quint32 capacity = 0;
        quint32 used = 0;
    };

    char *rowData(const Row &row) const;
    bool isAtTail(const Row &row) const;
    // Room for `size` bytes at the end of the store; returns its block and offset.
    std::pair<quint32, quint32> allocate(quint32 size);
    bool pointsIntoStore(const char *pointer) const;
    void compactIfWasteful();
    // Rewrites the texts in row order without garbage, so that a pass over the rows in order
    // reads the store from front to back.
    void compact();
    // True when many rows' texts do not follow those of the row before them in the store.
    bool textsOutOfOrder() const;
    // A sort's read-ahead of the row of a key (SortPrefetch).
    static void prefetchRow(qint32 key, int stage, const void *model);
    bool signalling() const { return m_bulkDepth == 0; }

    QStringList m_titles;
    std::vector<Row> m_rows;
    std::vector<Block> m_blocks;
    qsizetype m_garbage = 0;
    qsizetype m_live = 0;
    int m_bulkDepth = 0;
};

} // namespace platform
