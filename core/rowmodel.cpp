/*
 * Keeps the rows in a RowStore and tells Qt's views of each change to them. A change to the rows
 * typically prepares what it needs, announces itself through tellViews(), alters the store, raises
 * m_revision and closes the announcement. While a BulkChange lives, m_bulkDepth silences those
 * single announcements and one model reset stands for them all. Sorting works out an order of row
 * indices first and hands it to reorderRows(), which moves the rows and the views' persistent
 * indexes together.
 */
#include "core/rowmodel.h"

#include "core/allocationfaults.h"
#include "core/codepage.h"

#include <algorithm>
#include <numeric>

namespace core {

RowModel::RowModel(QObject *parent) : QAbstractTableModel(parent) {}

RowModel::~RowModel() = default;

void RowModel::insertColumn(int index, const QString &title)
{
    // Out-of-range positions go to the nearest end, because Qt must be told the place where the
    // title really lands.
    index = std::clamp(index, 0, static_cast<int>(m_titles.size()));
    beginInsertColumns(QModelIndex(), index, index);
    m_titles.insert(index, title);
    endInsertColumns();
}

void RowModel::reserve(qsizetype rows, qsizetype textBytes)
{
    m_store.reserve(rows, textBytes);
}

qsizetype RowModel::memoryUsed() const
{
    return m_store.memoryUsed();
}

// ---- row operations

template <class Tell> void RowModel::tellViews(Tell &&tell)
{
    // Within a BulkChange nothing is sent: the views are already in the middle of a reset, and its
    // end makes them read everything again.
    if (signalling()) {
        const BenignAllocations viewsFollow;
        tell();
    }
}

int RowModel::insertEmptyRow(int n)
{
    n = std::clamp(n, 0, count());
    // What can fail comes before the views are told of the row.
    RowStore::Prepared row = m_store.prepare({});
    tellViews([&] { beginInsertRows(QModelIndex(), n, n); });
    m_store.insert(n, std::move(row));
    ++m_revision;
    tellViews([&] { endInsertRows(); });
    return n;
}

int RowModel::appendRow(const std::array<QByteArrayView, cellCount> &texts)
{
    const int row = count();
    // Preparing may raise, and after beginInsertRows() a raise would leave the views waiting for
    // an end that never comes.
    RowStore::Prepared prepared = m_store.prepare(texts);
    tellViews([&] { beginInsertRows(QModelIndex(), row, row); });
    m_store.insert(row, std::move(prepared));
    ++m_revision;
    tellViews([&] { endInsertRows(); });
    return row;
}

int RowModel::appendRows(qsizetype count, const std::function<RowStore::Texts(qsizetype)> &textsOf)
{
    // No row signals are sent here, so without an enclosing BulkChange the views would not learn
    // of the new rows.
    Q_ASSERT(!signalling());
    const int first = this->count();
    m_store.appendAll(count, textsOf);
    ++m_revision;
    return first;
}

bool RowModel::holdsZeroByte(int row) const
{
    return m_store.holdsZeroByte(row);
}

bool RowModel::setCellText(int row, int column, QByteArrayView text)
{
    if (!m_store.setText(row, column, text))
        return false;
    ++m_revision;
    // A text whose column is not shown has no valid index to announce. With three columns, setting
    // text 5 raises the revision but sends no signal.
    if (column < columnCount())
        announceChange(row, column, column);
    return true;
}

void RowModel::announceChange(int row, int first, int last)
{
    tellViews([&] { emit dataChanged(index(row, first), index(row, last), {Qt::DisplayRole}); });
}

RowModel::Replacement::Replacement(RowModel &model, int row, const RowStore::Texts &texts)
    : m_model(model), m_replaced(model.m_store.replace(row, texts)), m_row(row)
{
    ++m_model.m_revision;
    if (m_model.columnCount() > 0)
        m_model.announceChange(m_row, 0, m_model.columnCount() - 1);
}

RowModel::Replacement::~Replacement()
{
    if (m_kept)
        return;
    m_model.m_store.undo(m_replaced);
    // The revision goes up again instead of back, since a caller may have read the replaced texts
    // at the previous value.
    ++m_model.m_revision;
    // An exception leaving a destructor would end the program, so a failed announcement stops
    // here.
    try {
        if (m_model.columnCount() > 0)
            m_model.announceChange(m_row, 0, m_model.columnCount() - 1);
    } catch (...) {
        // The texts are back; a view that could not follow shows them at its next paint.
    }
}

void RowModel::Replacement::keep() noexcept
{
    m_kept = true;
    m_model.m_store.settle(m_replaced);
}

void RowModel::deleteRow(int row)
{
    if (row < 0 || row >= count())
        return;
    tellViews([&] { beginRemoveRows(QModelIndex(), row, row); });
    m_store.remove(row);
    ++m_revision;
    tellViews([&] { endRemoveRows(); });
}

void RowModel::deleteAllRows()
{
    tellViews([&] { beginResetModel(); });
    m_store.clear();
    ++m_revision;
    tellViews([&] { endResetModel(); });
}

void RowModel::swapRows(RowModel &other)
{
    tellViews([&] { beginResetModel(); });
    m_store.swap(other.m_store);
    ++m_revision;
    // Both models now hold other rows, so anyone watching either revision must see a change.
    ++other.m_revision;
    tellViews([&] { endResetModel(); });
}

int RowModel::findRowByKey(qint32 key) const
{
    // A key is the row's current index, so the range check is the whole search.
    return key >= 0 && key < count() ? key : -1;
}

void RowModel::sortRows(Compare compare, const void *params)
{
    std::vector<qint32> order(static_cast<size_t>(count()));
    std::iota(order.begin(), order.end(), 0);
    // Only indices are sorted, so the keys passed to `compare` stay true throughout. Rows holding
    // C, A, B give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [compare, params](qint32 a, qint32 b) { return compare(a, b, params) < 0; });
    reorderRows(order);
}

void RowModel::reorderRows(const std::vector<qint32> &order)
{
    const int n = count();
    Q_ASSERT(order.size() == size_t(n));
    if (!signalling()) {
        m_store.reorder(order);
        ++m_revision;
        return;
    }
    tellViews([&] { emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); });
    try {
        // Selections follow their rows to the new places, found before anything moves (and
        // only when there are any: for many rows the places take time).
        const QModelIndexList before = persistentIndexList();
        std::vector<qint32> newPlace(before.isEmpty() ? 0 : static_cast<size_t>(n));
        // This inverts `order`: for 1, 2, 0 the new places of rows 0, 1, 2 are 2, 0, 1, so a
        // selection on row 0 moves to row 2.
        for (qint32 to = 0; to < n && !before.isEmpty(); ++to)
            newPlace[static_cast<size_t>(order[static_cast<size_t>(to)])] = to;
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &old : before)
            after.append(index(newPlace[static_cast<size_t>(old.row())], old.column()));
        // The new indexes are complete before the store moves, because `before` names rows by
        // their old places.
        m_store.reorder(order);
        ++m_revision;
        tellViews([&] { changePersistentIndexList(before, after); });
    } catch (...) {
        // Nothing moved; the views are told that the layout is what it was.
        tellViews([&] { emit layoutChanged({}, QAbstractItemModel::VerticalSortHint); });
        throw;
    }
    tellViews([&] { emit layoutChanged({}, QAbstractItemModel::VerticalSortHint); });
}

void RowModel::moveRow(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    // Qt counts the destination before the move: below a row that moves down.
    bool announced = false;
    tellViews([&] {
        // Moving row 1 to 3 gives Qt the destination 4, while moving 3 to 1 gives it 1.
        announced =
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    });
    m_store.move(from, to);
    ++m_revision;
    // endMoveRows() may only follow a beginMoveRows() that was accepted; within a BulkChange none
    // was made.
    if (announced)
        tellViews([&] { endMoveRows(); });
}

RowModel::BulkChange::BulkChange(RowModel &model) : m_model(model)
{
    // Bulk changes may nest: the depth goes 1, 2, 1, 0, and only the outermost one begins and ends
    // the reset.
    if (m_model.m_bulkDepth++ == 0) {
        const BenignAllocations viewsFollow;
        m_model.beginResetModel();
    }
}

RowModel::BulkChange::~BulkChange()
{
    if (--m_model.m_bulkDepth == 0) {
        m_model.m_store.releaseReserved();
        const BenignAllocations viewsFollow;
        m_model.endResetModel();
    }
}

// ---- item model

int RowModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so any valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

int RowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    // This also refuses an index from another model or past the current rows, so the store is not
    // asked for a row that is gone.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The text is decoded from the code page at each request; no decoded copy is kept here.
    if (role == Qt::DisplayRole)
        return CodePage::ansi().toUnicode(cellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows get no header text: only horizontal sections that have a title are answered.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_titles.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags RowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace core
