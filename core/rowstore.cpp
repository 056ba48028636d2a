#include "core/rowstore.h"

#include "core/hugepages.h"
#include "core/threadpool.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>
#include <utility>

namespace core {

namespace {

constexpr quint64 blockSize = 4 * 1024 * 1024;
// Garbage is collected once it outweighs the live bytes and this much.
constexpr qsizetype collectThreshold = 16 * 1024 * 1024;
// A load of this many bytes or more has its blocks made ready ahead.
constexpr quint64 readyAhead = 64 * 1024 * 1024;

quint32 lengthBytes(quint64 value)
{
    quint32 bytes = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++bytes;
    }
    return bytes;
}

char *putLength(char *into, quint64 value)
{
    while (value >= 0x80) {
        *into++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *into++ = static_cast<char>(value);
    return into;
}

} // namespace

void RowStore::FreeBlock::operator()(char *data) const
{
    freeLarge(data);
}

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

RowStore::Block RowStore::newBlock(quint64 size)
{
    if (size > quint64(std::numeric_limits<std::size_t>::max()))
        throw std::bad_alloc();
    Block block;
    block.data.reset(static_cast<char *>(allocateLarge(static_cast<std::size_t>(size))));
    block.capacity = size;
    return block;
}

std::pair<quint32, quint32> RowStore::allocate(Blocks &blocks, quint64 size, quint64 firstSize,
                                               Blocks *ready)
{
    if (blocks.empty() || blocks.back().capacity - blocks.back().used < size) {
        // Each block twice the last, up to the block size; a row larger than that gets a
        // block of its own, so that no offset reaches past the block size.
        const quint64 grown =
            blocks.empty() ? firstSize : std::min(blockSize, 2 * blocks.back().capacity);
        if (blocks.size() >= Record::none)
            throw std::bad_alloc();
        blocks.reserve(blocks.size() + 1); // before the block, which would be lost otherwise
        const quint64 wanted = std::max<quint64>(grown, size);
        if (ready && !ready->empty() && ready->back().capacity >= wanted) {
            blocks.push_back(std::move(ready->back()));
            ready->pop_back();
        } else {
            blocks.push_back(newBlock(wanted));
        }
    }
    Block &block = blocks.back();
    const auto offset = static_cast<quint32>(block.used);
    block.used += size;
    return {static_cast<quint32>(blocks.size() - 1), offset};
}

bool RowStore::isAtTail(const Record &record, quint64 size) const
{
    return record.block != Record::none && record.block == m_blocks.size() - 1 &&
           record.offset + size == m_blocks.back().used;
}

quint64 RowStore::sizeOf(const Texts &texts)
{
    quint64 size = 0;
    for (const QByteArrayView text : texts)
        size += lengthBytes(quint64(text.size())) + quint64(text.size());
    return size;
}

bool RowStore::writeAt(char *into, const Texts &texts)
{
    for (const QByteArrayView text : texts)
        into = putLength(into, quint64(text.size()));
    char *const begin = into;
    // Texts that lie back to back, as a loaded row's do, are copied in one piece.
    bool together = true;
    for (size_t c = 1; c < texts.size(); ++c)
        together = together && texts[c].data() == texts[c - 1].data() + texts[c - 1].size();
    if (together) {
        const auto bytes =
            static_cast<size_t>(texts.back().data() + texts.back().size() - texts.front().data());
        if (bytes != 0)
            std::memcpy(into, texts.front().data(), bytes);
        into += bytes;
    } else {
        for (const QByteArrayView text : texts) {
            if (!text.isEmpty())
                std::memcpy(into, text.data(), static_cast<size_t>(text.size()));
            into += text.size();
        }
    }
    return std::memchr(begin, 0, static_cast<size_t>(into - begin)) != nullptr;
}

std::pair<RowStore::Record, quint64> RowStore::write(const Texts &texts)
{
    const quint64 size = sizeOf(texts);
    if (size == cellCount) // eight empty texts
        return {Record{}, 0};
    // Blocks never move, so texts taken from the store are still there to copy.
    const auto [block, offset] = allocate(m_blocks, size, m_firstBlockSize, &m_ready);
    Record record;
    record.block = block;
    record.offset = offset & 0x7FFFFFFFu;
    record.holdsZero = writeAt(m_blocks[block].data.get() + offset, texts) ? 1 : 0;
    return {record, size};
}

void RowStore::appendAll(qsizetype count, const std::function<Texts(qsizetype)> &textsOf)
{
    if (count <= 0)
        return;
    const auto rows = static_cast<size_t>(count);
    const size_t before = m_rows.size();
    if (before + rows > m_rows.capacity()) {
        m_preparing.stop(); // it may be setting up the records' old room
        m_rows.reserve(std::max(before + rows, 2 * before));
    }
    // Each part is a run of rows, taken once for their sizes and once for their bytes, on the
    // pool's threads (fewer of them while a page preparation holds some: the parts go to
    // those free).
    const size_t parts = std::clamp<size_t>(threadCount(), 1, rows / (1 << 14) + 1);
    const auto inParts = [&](const auto &each) {
        parallelFor(parts, [&](size_t part) {
            for (size_t i = rows * part / parts; i < rows * (part + 1) / parts; ++i)
                each(i);
        });
    };
    std::vector<quint64> sizes(rows);
    inParts([&](size_t i) { sizes[i] = sizeOf(textsOf(static_cast<qsizetype>(i))); });

    // The room is taken in order, as append would take it, and then filled; a failure on the
    // way (room, or textsOf) gives it back.
    const size_t blocksBefore = m_blocks.size();
    const quint64 usedBefore = m_blocks.empty() ? 0 : m_blocks.back().used;
    qsizetype bytes = 0;
    try {
        for (const quint64 size : sizes) {
            Record record;
            if (size != cellCount) { // not eight empty texts
                const auto [block, offset] = allocate(m_blocks, size, m_firstBlockSize, &m_ready);
                record.block = block;
                record.offset = offset & 0x7FFFFFFFu;
                bytes += static_cast<qsizetype>(size);
            }
            m_rows.push_back(record);
        }
        inParts([&](size_t i) {
            Record &record = m_rows[before + i];
            if (record.block != Record::none) {
                char *const into = m_blocks[record.block].data.get() + record.offset;
                record.holdsZero = writeAt(into, textsOf(static_cast<qsizetype>(i))) ? 1 : 0;
            }
        });
    } catch (...) {
        m_preparing.stop(); // before blocks it may be setting up go
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(before), m_rows.end());
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(blocksBefore),
                       m_blocks.end());
        if (!m_blocks.empty())
            m_blocks.back().used = usedBefore;
        throw;
    }
    m_live += bytes;
}

void RowStore::makeRoomForRecord()
{
    if (m_rows.size() == m_rows.capacity()) {
        m_preparing.stop(); // it may be setting up the records' old room
        m_rows.reserve(std::max<size_t>(16, 2 * m_rows.size()));
    }
}

RowStore::Prepared::Prepared(Prepared &&other) noexcept
    : m_store(std::exchange(other.m_store, nullptr)), m_record(other.m_record), m_size(other.m_size)
{}

RowStore::Prepared::~Prepared()
{
    if (!m_store || m_size == 0)
        return;
    // Not added: the room goes back, or is left to the next collection.
    if (m_store->isAtTail(m_record, m_size))
        m_store->m_blocks.back().used = m_record.offset;
    else
        m_store->m_garbage += static_cast<qsizetype>(m_size);
}

RowStore::Prepared RowStore::prepare(const Texts &texts)
{
    makeRoomForRecord();
    Prepared row(*this);
    std::tie(row.m_record, row.m_size) = write(texts);
    return row;
}

void RowStore::insert(int n, Prepared &&row) noexcept
{
    Q_ASSERT(row.m_store == this && m_rows.size() < m_rows.capacity());
    // Within the capacity set aside, inserting a record moves records and allocates nothing.
    m_rows.insert(m_rows.begin() + std::clamp(n, 0, count()), row.m_record);
    m_live += static_cast<qsizetype>(row.m_size);
    row.m_store = nullptr;
}

void RowStore::insertEmpty(int n)
{
    insert(n, prepare({}));
}

void RowStore::append(const Texts &texts)
{
    insert(count(), prepare(texts));
}

bool RowStore::setText(int row, int column, QByteArrayView text)
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return false;
    Record &record = m_rows[static_cast<size_t>(row)];
    const Layout old = layoutOf(record);
    Texts texts = this->texts(row);
    texts[static_cast<size_t>(column)] = text;

    // The last row written is written again where it stands, which is how an Insert fills its
    // row, one text after another, without leaving garbage behind. Its old texts, and a text
    // taken from anywhere in the last block, are copied aside first.
    if (isAtTail(record, old.size)) {
        QByteArray aside;
        const char *begin = m_blocks.back().data.get();
        const char *end = begin + m_blocks.back().capacity;
        const auto inLastBlock = [begin, end](QByteArrayView t) {
            return !t.isEmpty() && std::less_equal<const char *>()(begin, t.data()) &&
                   std::less<const char *>()(t.data(), end);
        };
        qsizetype bytes = 0;
        for (const QByteArrayView t : texts)
            bytes += inLastBlock(t) ? t.size() : 0;
        aside.reserve(bytes); // the copies must not move while they are taken
        for (QByteArrayView &t : texts) {
            if (inLastBlock(t)) {
                const qsizetype at = aside.size();
                aside.append(t);
                t = QByteArrayView(aside.constData() + at, t.size());
            }
        }
        // The row's room is given back for the write; should the write find no room, the
        // room is the row's again, its bytes untouched, before anything can be written there.
        Block &tail = m_blocks.back();
        const quint64 usedBefore = tail.used;
        tail.used = record.offset;
        std::pair<Record, quint64> written;
        try {
            written = write(texts);
        } catch (...) {
            m_blocks[record.block].used = usedBefore;
            throw;
        }
        record = written.first;
        m_live += static_cast<qsizetype>(written.second) - static_cast<qsizetype>(old.size);
        return true;
    }
    const auto [fresh, size] = write(texts);
    m_garbage += static_cast<qsizetype>(old.size);
    m_live += static_cast<qsizetype>(size) - static_cast<qsizetype>(old.size);
    record = fresh;
    collectIfWasteful();
    return true;
}

RowStore::Replaced RowStore::replace(int row, const Texts &texts)
{
    Q_ASSERT(row >= 0 && row < count());
    Record &record = m_rows[static_cast<size_t>(row)];
    Replaced replaced;
    replaced.m_row = row;
    replaced.m_before = record;
    replaced.m_oldSize = layoutOf(record).size;
    std::tie(replaced.m_after, replaced.m_newSize) = write(texts);
    record = replaced.m_after;
    m_garbage += static_cast<qsizetype>(replaced.m_oldSize);
    m_live +=
        static_cast<qsizetype>(replaced.m_newSize) - static_cast<qsizetype>(replaced.m_oldSize);
    return replaced;
}

void RowStore::undo(const Replaced &replaced) noexcept
{
    m_rows[static_cast<size_t>(replaced.m_row)] = replaced.m_before;
    m_garbage +=
        static_cast<qsizetype>(replaced.m_newSize) - static_cast<qsizetype>(replaced.m_oldSize);
    m_live +=
        static_cast<qsizetype>(replaced.m_oldSize) - static_cast<qsizetype>(replaced.m_newSize);
}

void RowStore::settle(const Replaced &) noexcept
{
    collectIfWasteful();
}

bool RowStore::holdsZeroByte(int row) const
{
    if (row < 0 || row >= count())
        return false;
    return m_rows[static_cast<size_t>(row)].holdsZero != 0;
}

void RowStore::remove(int row) noexcept
{
    if (row < 0 || row >= count())
        return;
    const Record record = m_rows[static_cast<size_t>(row)];
    const quint64 size = layoutOf(record).size;
    if (isAtTail(record, size))
        m_blocks.back().used = record.offset;
    else
        m_garbage += static_cast<qsizetype>(size);
    m_live -= static_cast<qsizetype>(size);
    m_rows.erase(m_rows.begin() + row);
    collectIfWasteful();
}

void RowStore::releaseReserved() noexcept
{
    m_preparing.stop();
    m_ready.clear();
}

void RowStore::clear() noexcept
{
    m_preparing.stop();
    decltype(m_rows)().swap(m_rows);
    m_blocks.clear();
    m_ready.clear();
    m_firstBlockSize = firstBlockSize;
    m_garbage = 0;
    m_live = 0;
}

void RowStore::swap(RowStore &other) noexcept
{
    m_rows.swap(other.m_rows);
    m_blocks.swap(other.m_blocks);
    m_ready.swap(other.m_ready);
    std::swap(m_firstBlockSize, other.m_firstBlockSize);
    std::swap(m_garbage, other.m_garbage);
    std::swap(m_live, other.m_live);
    std::swap(m_preparing, other.m_preparing);
}

void RowStore::move(int from, int to)
{
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    const auto begin = m_rows.begin();
    if (from < to)
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    else
        std::rotate(begin + to, begin + from, begin + from + 1);
}

void RowStore::reorder(const std::vector<qint32> &order)
{
    Q_ASSERT(order.size() == m_rows.size());
    // Only the span between the first and the last row that moves is gathered.
    const int n = count();
    int first = 0;
    while (first < n && order[static_cast<size_t>(first)] == first)
        ++first;
    int end = n;
    while (end > first && order[static_cast<size_t>(end - 1)] == end - 1)
        --end;
    // Gathered on the pool's threads for many rows: the records are read from anywhere, and the
    // room for them is fresh.
    const auto span = static_cast<size_t>(end - first);
    std::vector<Record, LargeAllocator<Record>> moved(span);
    const size_t parts = std::clamp<size_t>(threadCount(), 1, span / (1 << 16) + 1);
    parallelFor(parts, [&](size_t part) {
        for (size_t i = span * part / parts; i < span * (part + 1) / parts; ++i)
            moved[i] = m_rows[static_cast<size_t>(order[first + i])];
    });
    parallelFor(parts, [&](size_t part) {
        std::copy(moved.begin() + static_cast<std::ptrdiff_t>(span * part / parts),
                  moved.begin() + static_cast<std::ptrdiff_t>(span * (part + 1) / parts),
                  m_rows.begin() + first + static_cast<std::ptrdiff_t>(span * part / parts));
    });
}

void RowStore::collectIfWasteful() noexcept
{
    if (m_garbage < collectThreshold || m_garbage < m_live)
        return;
    m_preparing.stop(); // before the old blocks go
    // The live rows are copied into new blocks with new records; only when all of them are
    // there do the new take the old ones' place. Without room for that the garbage stays,
    // until a later change tries again.
    try {
        Blocks fresh;
        decltype(m_rows) records(m_rows.size());
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const Record record = m_rows[i];
            records[i] = record;
            if (record.block == Record::none)
                continue;
            const char *from = bytesOf(record);
            const quint64 size = layoutAt(from).size;
            const auto [block, offset] = allocate(fresh, size, firstBlockSize);
            std::memcpy(fresh[block].data.get() + offset, from, static_cast<size_t>(size));
            records[i].block = block;
            records[i].offset = offset & 0x7FFFFFFFu;
        }
        m_blocks.swap(fresh);
        m_rows.swap(records);
        m_garbage = 0;
    } catch (const std::bad_alloc &) {
    }
}

void RowStore::reserve(qsizetype rows, qsizetype textBytes)
{
    const size_t wanted = m_rows.size() + static_cast<size_t>(std::max<qsizetype>(rows, 0));
    try {
        if (wanted > m_rows.capacity()) {
            m_preparing.stop(); // it may be setting up the records' old room
            m_rows.reserve(wanted);
        }
    } catch (const std::bad_alloc &) {
    }
    // The first block is sized to what is coming, so a small load sets aside no more than it
    // needs; a large one goes on in blocks of the full size.
    if (m_blocks.empty()) {
        const quint64 need = quint64(std::max<qsizetype>(textBytes, 0)) +
                             quint64(std::max<qsizetype>(rows, 0)) * cellCount;
        m_firstBlockSize = std::clamp<quint64>(need, 1, blockSize);
        // For a large load the blocks are set aside at once and their pages set up on a few
        // of the pool's threads while the load goes on: the threads that copy the texts in
        // would otherwise spend most of their time waiting on the pages' set-up.
        // Only a hint too: without the room the load goes on as it would.
        if (need >= readyAhead) {
            m_preparing.stop();
            try {
                std::vector<std::pair<void *, std::size_t>> pieces;
                pieces.push_back({m_rows.data() + m_rows.size(),
                                  (m_rows.capacity() - m_rows.size()) * sizeof(Record)});
                m_ready.clear();
                for (quint64 held = 0; held < need; held += blockSize)
                    m_ready.push_back(newBlock(blockSize));
                // allocate takes the last first.
                for (auto block = m_ready.rbegin(); block != m_ready.rend(); ++block)
                    pieces.push_back({block->data.get(), blockSize});
                m_preparing = PagePreparation(pieces);
            } catch (const std::bad_alloc &) {
                m_preparing.stop();
                m_ready.clear();
            }
        }
    }
}

qsizetype RowStore::memoryUsed() const
{
    qsizetype bytes = static_cast<qsizetype>(m_rows.capacity() * sizeof(Record));
    for (const Block &block : m_blocks)
        bytes += static_cast<qsizetype>(block.capacity);
    for (const Block &block : m_ready)
        bytes += static_cast<qsizetype>(block.capacity);
    return bytes;
}

} // namespace core
