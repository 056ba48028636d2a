#pragma once

#include "core/rowstore.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace core {

// The rows of a report-style list: each row holds eight 8-bit texts in the code page and a
// 32-bit row key. It offers exactly the row operations the catalogue needs, and shows the rows
// to a view through the item-model interface.
//
// Row keys are the rows' positions at every moment: every insertion, deletion and sort
// renumbers them, so keys stay distinct and a row is found by its key in constant time.
//
// The texts live in a RowStore; a text read with cellText() stays valid until the next change
// to the rows.
class RowModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int cellCount = RowStore::cellCount;
    // The list's comparison: row keys of two rows and the caller's record; < 0, 0 or > 0.
    using Compare = int (*)(qint32 key1, qint32 key2, const void *params);

    explicit RowModel(QObject *parent = nullptr);
    ~RowModel() override;

    // Columns shown; the rows hold all eight texts whether or not their columns exist.
    void insertColumn(int index, const QString &title);
    QString columnTitle(int column) const { return m_titles.value(column); }

    // ---- row operations
    // Each either completes or raises std::bad_alloc and changes nothing, neither the rows nor
    // what views were told.
    // A row of eight empty texts at index n (n equal to the count appends), keyed n.
    int insertEmptyRow(int n);
    // A row with these texts at the end, keyed by its index; the same as inserting an empty
    // row there and setting its eight texts, in one step.
    int appendRow(const std::array<QByteArrayView, cellCount> &texts);
    // `count` rows at the end, textsOf(i) giving the i-th row's texts; their bytes are written
    // on a few threads at once (see RowStore::appendAll). Returns the index of the first. Only
    // within a BulkChange, whose reset tells the views.
    int appendRows(qsizetype count, const std::function<RowStore::Texts(qsizetype)> &textsOf);
    bool setCellText(int row, int column, QByteArrayView text);
    // All eight texts of a row replaced at once; unless kept, the old texts come back when it
    // goes, without needing room, so that a change that fails after it can be undone.
    class Replacement
    {
    public:
        Replacement(RowModel &model, int row, const RowStore::Texts &texts);
        ~Replacement();
        Replacement(const Replacement &) = delete;
        Replacement &operator=(const Replacement &) = delete;
        void keep() noexcept;

    private:
        RowModel &m_model;
        RowStore::Replaced m_replaced;
        int m_row;
        bool m_kept = false;
    };
    QByteArrayView cellText(int row, int column) const;
    // All eight texts of a row at once.
    RowStore::Texts rowTexts(int row) const { return m_store.texts(row); }
    // Hints for passes that visit the rows in an order of their own; they change nothing.
    void prefetchRecord(int row) const { m_store.prefetchRecord(row); }
    void prefetchTexts(int row) const { m_store.prefetchTexts(row); }
    // Whether any text of the row holds a zero byte: one look at all eight.
    bool holdsZeroByte(int row) const;
    int count() const { return m_store.count(); }
    void deleteRow(int row);
    void deleteAllRows();
    // Takes the rows of `other`, which gets these, as one reset; the columns stay.
    void swapRows(RowModel &other);
    int findRowByKey(qint32 key) const;
    qint32 rowKey(int row) const { return row; }
    // Orders the rows with `compare`, stable for rows it finds equal. The comparison may read
    // the rows while the sort runs: they move only once it is done.
    void sortRows(Compare compare, const void *params);
    // Moves the rows at once into a new order: the row at `order[i]` goes to place i. `order`
    // names every row exactly once. Selections follow their rows.
    void reorderRows(const std::vector<qint32> &order);
    // Moves one row from index `from` to index `to`; the rows between shift by one.
    void moveRow(int from, int to);

    // Counts every change to the rows' texts, number or order, so that a caller can tell
    // whether anything changed since it last looked.
    quint64 revision() const { return m_revision; }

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
    bool signalling() const { return m_bulkDepth == 0; }
    // Views are told of changes made; what they allocate to follow is theirs (see
    // BenignAllocations).
    template <class Tell> void tellViews(Tell &&tell);
    void announceChange(int row, int first, int last);

    QStringList m_titles;
    RowStore m_store;
    quint64 m_revision = 0;
    int m_bulkDepth = 0;
};

inline QByteArrayView RowModel::cellText(int row, int column) const
{
    return m_store.text(row, column);
}

} // namespace core
