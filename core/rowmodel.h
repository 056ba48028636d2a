#pragma once

#include "core/codepage.h"
#include "core/hugepages.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace core {

// Asks for the memory at `address` ahead of its use; changes nothing.
inline void prefetchAddress(const void *address)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // GCC's dead-code pass drops __builtin_prefetch under a condition in inline code.
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address);
#endif
}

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
    // The list's comparison: row keys of two rows and the caller's record; < 0, 0 or > 0.
    using Compare = int (*)(qint32 key1, qint32 key2, const void *params);

    explicit RowModel(QObject *parent = nullptr);
    ~RowModel() override;

    // Columns shown; the rows hold all eight texts whether or not their columns exist.
    void insertColumn(int index, const QString &title);
    QString columnTitle(int column) const { return m_titles.value(column); }

    // ---- row operations
    // A row of eight empty texts at index n (n equal to the count appends), keyed n.
    int insertEmptyRow(int n);
    // A row with these texts at the end, keyed by its index; the same as inserting an empty
    // row there and setting its eight texts, in one step.
    int appendRow(const std::array<QByteArrayView, cellCount> &texts);
    bool setCellText(int row, int column, QByteArrayView text);
    QByteArrayView cellText(int row, int column) const;
    // Whether any text of the row holds a zero byte: one look at all eight.
    bool holdsZeroByte(int row) const;
    // Hints that a row's record, or its texts, will be read soon; changes nothing. For loops
    // that visit the rows in an order of their own.
    void prefetchRecord(int row) const;
    void prefetchText(int row, int column) const;
    int count() const { return static_cast<int>(m_rows.size()); }
    void deleteRow(int row);
    void deleteAllRows();
    int findRowByKey(qint32 key) const;
    qint32 rowKey(int row) const { return row; }
    // Orders the rows with `compare`, stable for rows it finds equal. The comparison may read
    // the rows while the sort runs: they move only once it is done.
    void sortRows(Compare compare, const void *params);
    // Moves the rows at once into a new order: the row at `order[i]` goes to place i. `order`
    // names every row exactly once. Selections follow their rows.
    void reorderRows(const std::vector<qint32> &order);

    // Sets aside room for what is about to be inserted; a hint that changes nothing else. Room
    // for texts that a bulk change (below) has not used is given back when it ends.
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
    struct FreeBlock
    {
        void operator()(char *data) const;
    };
    struct Block
    {
        std::unique_ptr<char, FreeBlock> data;
        quint32 capacity = 0;
        quint32 used = 0;
    };

    static Block newBlock(quint32 size);
    void releaseSpare();
    char *rowData(const Row &row) const;
    bool isAtTail(const Row &row) const;
    // Room for `size` bytes at the end of the store; returns its block and offset.
    std::pair<quint32, quint32> allocate(quint32 size);
    bool pointsIntoLastBlock(const char *pointer) const;
    void compactIfWasteful();
    bool signalling() const { return m_bulkDepth == 0; }

    QStringList m_titles;
    // Text blocks and records in huge pages: a sort, and the save after it, read them in an
    // order of their own, and with small pages nearly every row read misses the address
    // translation cache.
    std::vector<Row, LargeAllocator<Row>> m_rows;
    std::vector<Block> m_blocks;
    std::vector<Block> m_spare; // set aside by reserve(), taken from the back
    qsizetype m_garbage = 0;
    qsizetype m_live = 0;
    int m_bulkDepth = 0;
};

// The row operations a sort or a save calls millions of times are inline.

inline char *RowModel::rowData(const Row &row) const
{
    if (row.size() == 0)
        return nullptr;
    return m_blocks[row.block].data.get() + row.offset;
}

inline QByteArrayView RowModel::cellText(int row, int column) const
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return {};
    const Row &r = m_rows[static_cast<size_t>(row)];
    const quint32 begin = column == 0 ? 0 : r.ends[static_cast<size_t>(column - 1)];
    const quint32 end = r.ends[static_cast<size_t>(column)];
    if (end == begin)
        return QByteArrayView("", 0);
    return QByteArrayView(rowData(r) + begin, end - begin);
}

inline void RowModel::prefetchRecord(int row) const
{
    if (row >= 0 && row < count())
        prefetchAddress(&m_rows[static_cast<size_t>(row)]);
}

inline void RowModel::prefetchText(int row, int column) const
{
    if (row >= 0 && row < count() && column >= 0 && column < cellCount) {
        const Row &r = m_rows[static_cast<size_t>(row)];
        if (const char *data = rowData(r))
            prefetchAddress(data + (column == 0 ? 0 : r.ends[static_cast<size_t>(column - 1)]));
    }
}

} // namespace core
