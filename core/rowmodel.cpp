#include "core/rowmodel.h"

#include "core/hugepages.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace core {

namespace {

constexpr quint32 blockSize = 4u * 1024 * 1024;
// Garbage is collected once it outweighs the live texts and this much.
constexpr qsizetype compactThreshold = 16 * 1024 * 1024;

} // namespace

RowModel::RowModel(QObject *parent) : QAbstractTableModel(parent) {}

void RowModel::FreeBlock::operator()(char *data) const
{
    freeLarge(data);
}

RowModel::~RowModel() = default;

void RowModel::insertColumn(int index, const QString &title)
{
    index = std::clamp(index, 0, static_cast<int>(m_titles.size()));
    beginInsertColumns(QModelIndex(), index, index);
    m_titles.insert(index, title);
    endInsertColumns();
}

// ---- storage

bool RowModel::isAtTail(const Row &row) const
{
    if (m_blocks.empty() || row.block != m_blocks.size() - 1)
        return false;
    const Block &block = m_blocks.back();
    return row.offset + row.size() == block.used;
}

RowModel::Block RowModel::newBlock(quint32 size)
{
    Block block;
    // Whole huge pages; a text larger than a block gets a block of its own.
    const quint64 wanted = std::max(size, blockSize);
    const quint64 capacity = (wanted + hugePageSize - 1) / hugePageSize * hugePageSize;
    if (capacity > std::numeric_limits<quint32>::max())
        throw std::bad_alloc();
    block.capacity = static_cast<quint32>(capacity);
    block.data.reset(static_cast<char *>(allocateLarge(block.capacity)));
    return block;
}

std::pair<quint32, quint32> RowModel::allocate(quint32 size)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < size) {
        if (!m_spare.empty() && m_spare.back().capacity >= size) {
            m_blocks.push_back(std::move(m_spare.back()));
            m_spare.pop_back();
        } else {
            m_blocks.push_back(newBlock(size));
        }
    }
    Block &block = m_blocks.back();
    const quint32 offset = block.used;
    block.used += size;
    return {static_cast<quint32>(m_blocks.size() - 1), offset};
}

bool RowModel::pointsIntoLastBlock(const char *pointer) const
{
    if (m_blocks.empty())
        return false;
    const char *begin = m_blocks.back().data.get();
    return std::less_equal<const char *>()(begin, pointer) &&
           std::less<const char *>()(pointer, begin + m_blocks.back().capacity);
}

void RowModel::compactIfWasteful()
{
    if (m_garbage < compactThreshold || m_garbage < m_live)
        return;
    std::vector<Block> old;
    old.swap(m_blocks);
    for (Row &row : m_rows) {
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
    m_garbage = 0;
}

void RowModel::reserve(qsizetype rows, qsizetype textBytes)
{
    // The room is set up at once, by a few threads: filling fresh memory page by page is what
    // a large load would spend most of its time on otherwise.
    std::vector<Area> fresh;
    const size_t wanted = m_rows.size() + static_cast<size_t>(std::max<qsizetype>(rows, 0));
    if (wanted > m_rows.capacity()) {
        m_rows.reserve(wanted);
        fresh.push_back(
            {m_rows.data() + m_rows.size(), (m_rows.capacity() - m_rows.size()) * sizeof(Row)});
    }
    qsizetype room = m_blocks.empty() ? 0 : m_blocks.back().capacity - m_blocks.back().used;
    for (const Block &block : m_spare)
        room += block.capacity;
    while (room < textBytes) {
        m_spare.push_back(newBlock(blockSize));
        fresh.push_back({m_spare.back().data.get(), m_spare.back().capacity});
        room += m_spare.back().capacity;
    }
    m_blocks.reserve(m_blocks.size() + m_spare.size() + 1);
    populateLarge(fresh);
}

void RowModel::releaseSpare()
{
    m_spare.clear();
}

qsizetype RowModel::memoryUsed() const
{
    qsizetype bytes = static_cast<qsizetype>(m_rows.capacity() * sizeof(Row));
    for (const Block &block : m_blocks)
        bytes += block.capacity;
    for (const Block &block : m_spare)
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

int RowModel::appendRow(const std::array<QByteArrayView, cellCount> &texts)
{
    quint64 size = 0;
    for (const QByteArrayView text : texts)
        size += quint64(text.size());
    if (size > std::numeric_limits<quint32>::max()) {
        // Beyond what one row holds; setting the texts one by one keeps what fits.
        const int row = insertEmptyRow(count());
        for (int c = 0; c < cellCount; ++c)
            setCellText(row, c, texts[static_cast<size_t>(c)]);
        return row;
    }

    const int row = count();
    if (signalling())
        beginInsertRows(QModelIndex(), row, row);
    Row r;
    char *data = nullptr;
    if (size != 0) {
        // Blocks never move, so a text taken from the store is still there to copy.
        const auto [block, offset] = allocate(static_cast<quint32>(size));
        r.block = block;
        r.offset = offset;
        data = m_blocks[block].data.get() + offset;
    }
    // Texts that lie back to back, as a loaded row's do, are copied in one piece.
    bool together = true;
    quint32 end = 0;
    for (size_t c = 0; c < cellCount; ++c) {
        end += static_cast<quint32>(texts[c].size());
        r.ends[c] = end;
        if (c != 0 && texts[c].data() != texts[c - 1].data() + texts[c - 1].size())
            together = false;
    }
    if (together && size != 0) {
        std::memcpy(data, texts[0].data(), static_cast<size_t>(size));
    } else {
        for (size_t c = 0; c < cellCount; ++c) {
            if (!texts[c].isEmpty())
                std::memcpy(data + (c == 0 ? 0 : r.ends[c - 1]), texts[c].data(),
                            static_cast<size_t>(texts[c].size()));
        }
    }
    m_rows.push_back(r);
    m_live += static_cast<qsizetype>(size);
    if (signalling())
        endInsertRows();
    return row;
}

bool RowModel::holdsZeroByte(int row) const
{
    if (row < 0 || row >= count())
        return false;
    const Row &r = m_rows[static_cast<size_t>(row)];
    return r.size() != 0 && std::memchr(rowData(r), 0, r.size()) != nullptr;
}

bool RowModel::setCellText(int row, int column, QByteArrayView text)
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return false;

    Row &r = m_rows[static_cast<size_t>(row)];
    const auto col = static_cast<size_t>(column);
    const quint32 begin = column == 0 ? 0 : r.ends[col - 1];
    const quint32 oldLength = r.ends[col] - begin;
    const quint32 oldSize = r.size();
    const quint64 newSize64 = quint64(oldSize) - oldLength + quint64(text.size());
    if (newSize64 > std::numeric_limits<quint32>::max())
        return false;
    const auto newSize = static_cast<quint32>(newSize64);
    const quint32 after = oldSize - r.ends[col]; // bytes of the texts behind this one
    const auto newLength = static_cast<quint32>(text.size());

    QByteArray copy;
    if (isAtTail(r) && r.offset + quint64(newSize) <= m_blocks.back().capacity) {
        // The row is the last thing written: rewrite it where it stands. Loading a file and
        // inserting a row fill their rows this way without leaving garbage behind. A text
        // taken from the last block may move on the way; nothing else is written over, since
        // blocks never move.
        if (!text.isEmpty() && pointsIntoLastBlock(text.data())) {
            copy = text.toByteArray();
            text = copy;
        }
        char *data = m_blocks.back().data.get() + r.offset;
        std::memmove(data + begin + newLength, data + r.ends[col], after);
        if (newLength != 0)
            std::memcpy(data + begin, text.data(), newLength);
        m_blocks.back().used = r.offset + newSize;
    } else if (newSize != 0) {
        const char *old = rowData(r);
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
        m_garbage += oldSize;
    }
    const qint64 delta = qint64(newLength) - qint64(oldLength);
    for (size_t c = col; c < cellCount; ++c)
        r.ends[c] = static_cast<quint32>(qint64(r.ends[c]) + delta);
    m_live += delta;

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
    if (isAtTail(r))
        m_blocks.back().used = r.offset;
    else
        m_garbage += r.size();
    m_live -= r.size();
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
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_spare.clear();
    m_garbage = 0;
    m_live = 0;
    if (signalling())
        endResetModel();
}

int RowModel::findRowByKey(qint32 key) const
{
    return key >= 0 && key < count() ? key : -1;
}

void RowModel::sortRows(Compare compare, const void *params)
{
    std::vector<qint32> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [compare, params](qint32 a, qint32 b) { return compare(a, b, params) < 0; });
    reorderRows(order);
}

void RowModel::reorderRows(const std::vector<qint32> &order)
{
    const int n = count();
    Q_ASSERT(order.size() == m_rows.size());
    if (signalling())
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The records are gathered into their new places in one sweep, the ones ahead asked for
    // ahead, since they lie anywhere; the texts stay where they are.
    // Only the span between the first and the last row that moves is gathered.
    constexpr int ahead = 16;
    int first = 0;
    while (first < n && order[static_cast<size_t>(first)] == first)
        ++first;
    int end = n;
    while (end > first && order[static_cast<size_t>(end - 1)] == end - 1)
        --end;
    std::vector<Row> moved(static_cast<size_t>(end - first));
    for (int to = first; to < end; ++to) {
        if (to + ahead < end)
            prefetchRecord(order[static_cast<size_t>(to + ahead)]);
        moved[static_cast<size_t>(to - first)] =
            m_rows[static_cast<size_t>(order[static_cast<size_t>(to)])];
    }
    std::copy(moved.begin(), moved.end(), m_rows.begin() + first);
    if (signalling()) {
        // Selections follow their rows to the new places.
        std::vector<qint32> newPlace(static_cast<size_t>(n));
        for (qint32 to = 0; to < n; ++to)
            newPlace[static_cast<size_t>(order[static_cast<size_t>(to)])] = to;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &old : before)
            after.append(index(newPlace[static_cast<size_t>(old.row())], old.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
}

RowModel::BulkChange::BulkChange(RowModel &model) : m_model(model)
{
    if (m_model.m_bulkDepth++ == 0)
        m_model.beginResetModel();
}

RowModel::BulkChange::~BulkChange()
{
    if (--m_model.m_bulkDepth == 0) {
        // What was set aside for the change and not used goes back.
        m_model.releaseSpare();
        m_model.endResetModel();
    }
}

// ---- item model

int RowModel::rowCount(const QModelIndex &parent) const
{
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace core
