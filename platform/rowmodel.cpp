/*
 * Stores the texts of a row back to back as one run of bytes in large shared blocks, with a small
 * record per row for the block, the offset and the end of each text. New runs go into the last
 * block; replaced or deleted ones stay behind as garbage until a compaction copies the live runs
 * in row order. Sorting moves the records, and a row's key is simply its current index. Bytes are
 * decoded for Qt's views only when a cell is asked for.
 */
#include "platform/rowmodel.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace platform {

namespace {

constexpr quint32 blockSize = 4u * 1024 * 1024;
// A sort with no more rows than this out of place puts each where it belongs one by one.
constexpr std::ptrdiff_t fewRows = 16;
// Garbage is collected once it outweighs the live texts and this much.
constexpr qsizetype compactThreshold = 16 * 1024 * 1024;

} // namespace

RowModel::RowModel(QObject *parent) : QAbstractTableModel(parent) {}

RowModel::~RowModel() = default;

void RowModel::insertColumn(int index, const QString &title)
{
    index = std::clamp(index, 0, static_cast<int>(m_titles.size()));
    beginInsertColumns(QModelIndex(), index, index);
    m_titles.insert(index, title);
    endInsertColumns();
}

// ---- storage

char *RowModel::rowData(const Row &row) const
{
    // A row without bytes may name a block that is no longer there, since compaction resets it to
    // block 0 even when no block remains; it must not be looked up.
    if (row.size() == 0)
        return nullptr;
    return m_blocks[row.block].data.get() + row.offset;
}

bool RowModel::isAtTail(const Row &row) const
{
    if (m_blocks.empty() || row.block != m_blocks.size() - 1)
        return false;
    const Block &block = m_blocks.back();
    return row.offset + row.size() == block.used;
}

// Room comes from the last block only; what an earlier block had left stays unused until
// compaction. A run larger than blockSize gets a block of exactly its size. Adding a block moves
// the block records but not their bytes, so pointers to texts stay valid.
std::pair<quint32, quint32> RowModel::allocate(quint32 size)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < size) {
        Block block;
        block.capacity = std::max(size, blockSize);
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
        m_blocks.push_back(std::move(block));
    }
    Block &block = m_blocks.back();
    const quint32 offset = block.used;
    block.used += size;
    return {static_cast<quint32>(m_blocks.size() - 1), offset};
}

bool RowModel::pointsIntoStore(const char *pointer) const
{
    // The pointer may belong to unrelated memory, where the built-in < promises no order;
    // std::less does.
    return std::any_of(m_blocks.begin(), m_blocks.end(), [pointer](const Block &block) {
        const char *begin = block.data.get();
        return std::less_equal<const char *>()(begin, pointer) &&
               std::less<const char *>()(pointer, begin + block.capacity);
    });
}

void RowModel::compactIfWasteful()
{
    // With 20 MiB of garbage, 30 MiB of live texts wait but 15 MiB are compacted, so a compaction
    // never copies more than the garbage it frees.
    if (m_garbage < compactThreshold || m_garbage < m_live)
        return;
    compact();
}

// Counts the places where a row's run does not directly follow the one before. With 80 rows, 10
// such seams are tolerated and 11 are not. Moving a single row makes about three, so one insertion
// into a long list does not cause a full copy.
bool RowModel::textsOutOfOrder() const
{
    qsizetype scattered = 0;
    const Row *previous = nullptr;
    for (const Row &row : m_rows) {
        if (row.size() == 0)
            continue;
        if (previous &&
            (row.block != previous->block || row.offset != previous->offset + previous->size()))
            ++scattered;
        previous = &row;
    }
    return scattered > count() / 8;
}

void RowModel::prefetchRow(qint32 key, int stage, const void *model)
{
    const auto &rows = *static_cast<const RowModel *>(model);
    const Row &row = rows.m_rows[static_cast<size_t>(key)];
    // Stage 0 fetches the record, which stage 1 must read to find the texts.
    if (stage == 0) {
        __builtin_prefetch(&row);
    } else if (row.size() != 0) {
        const char *texts = rows.rowData(row);
        __builtin_prefetch(texts);
        __builtin_prefetch(texts + 64);
    }
}

void RowModel::compact()
{
    // After a sort the texts are read in an order of their own; reading ahead overlaps that.
    constexpr size_t readAhead = 8;
    // The old blocks live until the return, so old and new texts take up memory side by side.
    std::vector<Block> old;
    old.swap(m_blocks);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i + readAhead < m_rows.size()) {
            const Row &ahead = m_rows[i + readAhead];
            if (ahead.size() != 0)
                __builtin_prefetch(old[ahead.block].data.get() + ahead.offset);
        }
        Row &row = m_rows[i];
        const quint32 size = row.size();
        if (size == 0) {
            row.block = row.offset = 0;
            continue;
        }
        const char *from = old[row.block].data.get() + row.offset;
        const auto [block, offset] = allocate(size);
        std::memcpy(m_blocks[block].data.get() + offset, from, size);
        row.block = block;
        row.offset = offset;
    }
    // The live total stays as it is: the same bytes have only moved.
    m_garbage = 0;
}

void RowModel::reserve(qsizetype rows, qsizetype textBytes)
{
    m_rows.reserve(m_rows.size() + static_cast<size_t>(std::max<qsizetype>(rows, 0)));
    // Makes room for the block records only, not for the texts: 9 MiB asks for 9 / 4 + 1 = 3 more
    // entries.
    m_blocks.reserve(m_blocks.size() + static_cast<size_t>(textBytes / blockSize + 1));
}

qsizetype RowModel::memoryUsed() const
{
    qsizetype bytes = static_cast<qsizetype>(m_rows.capacity() * sizeof(Row));
    for (const Block &block : m_blocks)
        bytes += block.capacity;
    return bytes;
}

// ---- row operations

int RowModel::insertEmptyRow(int n)
{
    n = std::clamp(n, 0, count());
    if (signalling())
        beginInsertRows(QModelIndex(), n, n);
    m_rows.insert(m_rows.begin() + n, Row{});
    if (signalling())
        endInsertRows();
    return n;
}

QByteArrayView RowModel::cellText(int row, int column) const
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return {};
    const Row &r = m_rows[static_cast<size_t>(row)];
    // Each end is counted from the start of the run. The texts "7", "ab" and "" have the ends 1,
    // 3, 3, so column 1 is bytes 1 to 3 and column 2 is empty.
    const quint32 begin = column == 0 ? 0 : r.ends[static_cast<size_t>(column - 1)];
    const quint32 end = r.ends[static_cast<size_t>(column)];
    if (end == begin)
        return QByteArrayView("", 0);
    // The view points into the store. Changing, deleting or sorting rows can move or free these
    // bytes, so a caller that needs them longer must copy them.
    return QByteArrayView(rowData(r) + begin, end - begin);
}

bool RowModel::setCellText(int row, int column, QByteArrayView text)
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return false;
    // A text taken from the store itself may move while the row is rewritten.
    QByteArray copy;
    if (!text.isEmpty() && pointsIntoStore(text.data())) {
        copy = text.toByteArray();
        text = copy;
    }

    Row &r = m_rows[static_cast<size_t>(row)];
    const auto col = static_cast<size_t>(column);
    const quint32 begin = column == 0 ? 0 : r.ends[col - 1];
    const quint32 oldLength = r.ends[col] - begin;
    const quint32 oldSize = r.size();
    // Summed in 64 bits, so that a row too large for its 32-bit ends is refused before anything
    // changes.
    const quint64 newSize64 = quint64(oldSize) - oldLength + quint64(text.size());
    if (newSize64 > std::numeric_limits<quint32>::max())
        return false;
    const auto newSize = static_cast<quint32>(newSize64);
    const quint32 after = oldSize - r.ends[col]; // bytes of the texts behind this one
    const auto newLength = static_cast<quint32>(text.size());

    if (isAtTail(r) && r.offset + quint64(newSize) <= m_blocks.back().capacity) {
        // The row is the last thing written: rewrite it where it stands. Loading a file and
        // inserting a row fill their rows this way without leaving garbage behind.
        char *data = m_blocks.back().data.get() + r.offset;
        // The texts behind go first, or a longer new text would overwrite them. With "ab", "cd",
        // "ef" and "wxyz" for "cd", "ef" moves from 4 to 6 and "wxyz" lands at 2. The two places
        // can overlap, hence memmove.
        std::memmove(data + begin + newLength, data + r.ends[col], after);
        if (newLength != 0)
            std::memcpy(data + begin, text.data(), newLength);
        m_blocks.back().used = r.offset + newSize;
    } else if (newSize != 0) {
        const char *old = rowData(r);
        // Allocated before the record or the totals change: if memory runs out here, the row is as
        // it was.
        const auto [block, offset] = allocate(newSize);
        char *data = m_blocks[block].data.get() + offset;
        if (begin != 0)
            std::memcpy(data, old, begin);
        if (newLength != 0)
            std::memcpy(data + begin, text.data(), newLength);
        if (after != 0)
            std::memcpy(data + begin + newLength, old + r.ends[col], after);
        m_garbage += oldSize;
        r.block = block;
        r.offset = offset;
    } else {
        // No bytes are left, so the record may keep its old place: rowData() does not look at it.
        m_garbage += oldSize;
    }
    const qint64 delta = qint64(newLength) - qint64(oldLength);
    // This text's end and those after it shift alike: ends 2, 4, 6 become 2, 6, 8 when the middle
    // text grows by two.
    for (size_t c = col; c < cellCount; ++c)
        r.ends[c] = static_cast<quint32>(qint64(r.ends[c]) + delta);
    m_live += delta;

    // A row can hold texts for columns not inserted yet; the views have no index for those.
    if (signalling() && column < columnCount()) {
        const QModelIndex changed = index(row, column);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
    compactIfWasteful();
    return true;
}

void RowModel::deleteRow(int row)
{
    if (row < 0 || row >= count())
        return;
    if (signalling())
        beginRemoveRows(QModelIndex(), row, row);
    const Row &r = m_rows[static_cast<size_t>(row)];
    // The last run can be handed back at once by lowering the fill mark.
    if (isAtTail(r))
        m_blocks.back().used = r.offset;
    else
        m_garbage += r.size();
    m_live -= r.size();
    // Every row behind moves up one, and its key with it. The reference to the record is dead from
    // here on.
    m_rows.erase(m_rows.begin() + row);
    if (signalling())
        endRemoveRows();
    compactIfWasteful();
}

void RowModel::deleteAllRows()
{
    if (signalling())
        beginResetModel();
    m_rows.clear();
    // clear() alone would keep the room of the records.
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_garbage = 0;
    m_live = 0;
    if (signalling())
        endResetModel();
}

int RowModel::findRowByKey(qint32 key) const
{
    return key >= 0 && key < count() ? key : -1;
}

// Works out the new order on keys alone and moves the records afterwards. The comparison reads
// rows by their present index, so no row may move until the order is final.
void RowModel::sortRows(Compare compare, const void *params, SortDigit digit)
{
    const int n = count();
    std::vector<qint32> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const auto less = [compare, params](qint32 a, qint32 b) { return compare(a, b, params) < 0; };
    const auto sort = [&](std::span<qint32> keys) {
        if (digit)
            sortByDigits(keys, digit, compare, params, {&RowModel::prefetchRow, this});
        else
            std::stable_sort(keys.begin(), keys.end(), less);
    };
    // A list that is in order but for its last few rows (an insertion re-sorts one) keeps its
    // rows in place and takes each of the others after the rows it ties with, exactly where
    // a stable sort puts it.
    const auto unsorted = std::is_sorted_until(order.begin(), order.end(), less);
    if (unsorted == order.end())
        return; // no row moves
    if (order.end() - unsorted <= fewRows) {
        // Sorted among themselves first, so that equal rows in this tail also keep their order.
        sort(std::span(unsorted, order.end()));
        // For values 1, 3, 5, 2 the tail is row 3. upper_bound stops at row 1, and the rotation
        // turns the order 0, 1, 2, 3 into 0, 3, 1, 2.
        for (auto next = unsorted; next != order.end(); ++next)
            std::rotate(std::upper_bound(order.begin(), next, *next, less), next, next + 1);
    } else {
        sort(order);
    }

    if (signalling())
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (qint32 from : order)
        sorted.push_back(m_rows[static_cast<size_t>(from)]);
    m_rows.swap(sorted);
    if (textsOutOfOrder())
        compact();
    if (signalling()) {
        // Selections follow their rows to the new places.
        std::vector<qint32> newPlace(static_cast<size_t>(n));
        // `order` tells which old row comes to a place; the indexes need the reverse. The order 0,
        // 3, 1, 2 gives the new places 0, 2, 3, 1.
        for (qint32 to = 0; to < n; ++to)
            newPlace[static_cast<size_t>(order[static_cast<size_t>(to)])] = to;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &old : before)
            after.append(index(newPlace[static_cast<size_t>(old.row())], old.column()));
        // Must happen before layoutChanged, when views look at their indexes again.
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

RowModel::BulkChange::BulkChange(RowModel &model) : m_model(model)
{
    // Nested changes only count; the outermost one opens the reset and closes it, so the views
    // reload once.
    if (m_model.m_bulkDepth++ == 0)
        m_model.beginResetModel();
}

RowModel::BulkChange::~BulkChange()
{
    if (--m_model.m_bulkDepth == 0)
        m_model.endResetModel();
}

// ---- item model

int RowModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

int RowModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return CodePage::ansi().toUnicode(cellText(index.row(), index.column()));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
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
    // Not editable in place: the texts change through setCellText().
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace platform
