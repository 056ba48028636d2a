#include "core/rowstore.h"

#include "core/hugepages.h"
#include "core/parallel.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace core {

namespace {

constexpr quint64 blockSize = 4 * 1024 * 1024;
// Offsets into a block take 31 bits.
constexpr quint64 largestBlock = (quint64(1) << 31) - 1;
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

char *putLength(char *into, quint32 value)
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
    if (size > largestBlock)
        throw std::bad_alloc();
    Block block;
    block.capacity = static_cast<quint32>(size);
    block.data.reset(static_cast<char *>(allocateLarge(block.capacity)));
    return block;
}

std::pair<quint32, quint32> RowStore::allocate(quint32 size)
{
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < size) {
        // Each block twice the last, up to the block size; a row larger than that gets a
        // block of its own.
        const quint64 grown = m_blocks.empty()
                                  ? m_firstBlockSize
                                  : std::min(blockSize, 2 * quint64(m_blocks.back().capacity));
        const quint64 wanted = std::max<quint64>(grown, size);
        if (!m_ready.empty() && m_ready.back().capacity >= wanted) {
            m_blocks.push_back(std::move(m_ready.back()));
            m_ready.pop_back();
        } else {
            m_blocks.push_back(newBlock(wanted));
        }
    }
    Block &block = m_blocks.back();
    const quint32 offset = block.used;
    block.used += size;
    return {static_cast<quint32>(m_blocks.size() - 1), offset};
}

bool RowStore::isAtTail(const Record &record, quint32 size) const
{
    return record.block != Record::none && record.block == m_blocks.size() - 1 &&
           record.offset + size == m_blocks.back().used;
}

bool RowStore::write(Record &record, const Texts &texts)
{
    quint64 textBytes = 0;
    quint32 header = 0;
    for (const QByteArrayView text : texts) {
        textBytes += quint64(text.size());
        header += lengthBytes(quint64(text.size()));
    }
    if (textBytes == 0) {
        record = Record{};
        return true;
    }
    const quint64 size = quint64(header) + textBytes;
    if (size > largestBlock)
        return false;
    // Blocks never move, so texts taken from the store are still there to copy.
    const auto [block, offset] = allocate(static_cast<quint32>(size));
    char *into = m_blocks[block].data.get() + offset;
    for (const QByteArrayView text : texts)
        into = putLength(into, static_cast<quint32>(text.size()));
    // Texts that lie back to back, as a loaded row's do, are copied in one piece.
    bool together = true;
    for (size_t c = 1; c < texts.size(); ++c)
        together = together && texts[c].data() == texts[c - 1].data() + texts[c - 1].size();
    if (together) {
        std::memcpy(into, texts[0].data(), static_cast<size_t>(textBytes));
        into += textBytes;
    } else {
        for (const QByteArrayView text : texts) {
            if (!text.isEmpty())
                std::memcpy(into, text.data(), static_cast<size_t>(text.size()));
            into += text.size();
        }
    }
    record.block = block;
    record.offset = offset & largestBlock;
    record.holdsZero = std::memchr(into - textBytes, 0, static_cast<size_t>(textBytes)) ? 1 : 0;
    m_live += static_cast<qsizetype>(size);
    return true;
}

void RowStore::insertEmpty(int n)
{
    m_rows.insert(m_rows.begin() + std::clamp(n, 0, count()), Record{});
}

bool RowStore::append(const Texts &texts)
{
    Record record;
    if (!write(record, texts))
        return false;
    m_rows.push_back(record);
    return true;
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
    QByteArray aside;
    if (isAtTail(record, old.size)) {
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
        m_blocks.back().used = record.offset;
        m_live -= old.size;
        const Record kept = record;
        if (write(record, texts))
            return true;
        // Too large: the old row is still there, untouched.
        m_blocks.back().used = kept.offset + old.size;
        m_live += old.size;
        record = kept;
        return false;
    }
    Record fresh;
    if (!write(fresh, texts))
        return false;
    m_garbage += old.size;
    m_live -= old.size;
    record = fresh;
    collectIfWasteful();
    return true;
}

bool RowStore::holdsZeroByte(int row) const
{
    if (row < 0 || row >= count())
        return false;
    return m_rows[static_cast<size_t>(row)].holdsZero != 0;
}

void RowStore::remove(int row)
{
    if (row < 0 || row >= count())
        return;
    const Record record = m_rows[static_cast<size_t>(row)];
    const quint32 size = layoutOf(record).size;
    if (isAtTail(record, size))
        m_blocks.back().used = record.offset;
    else
        m_garbage += size;
    m_live -= size;
    m_rows.erase(m_rows.begin() + row);
    collectIfWasteful();
}

void RowStore::clear()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_ready.clear();
    m_firstBlockSize = firstBlockSize;
    m_garbage = 0;
    m_live = 0;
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
    // Gathered on a few threads for many rows: the records are read from anywhere, and the
    // room for them is fresh.
    const auto span = static_cast<size_t>(end - first);
    std::vector<Record, LargeAllocator<Record>> moved(span);
    const size_t parts = std::clamp<size_t>(workerThreads(), 1, span / (1 << 16) + 1);
    runInParallel(parts, [&](size_t part) {
        for (size_t i = span * part / parts; i < span * (part + 1) / parts; ++i)
            moved[i] = m_rows[static_cast<size_t>(order[first + i])];
    });
    runInParallel(parts, [&](size_t part) {
        std::copy(moved.begin() + static_cast<std::ptrdiff_t>(span * part / parts),
                  moved.begin() + static_cast<std::ptrdiff_t>(span * (part + 1) / parts),
                  m_rows.begin() + first + static_cast<std::ptrdiff_t>(span * part / parts));
    });
}

void RowStore::collectIfWasteful()
{
    if (m_garbage < collectThreshold || m_garbage < m_live)
        return;
    std::vector<Block> old;
    old.swap(m_blocks);
    for (Record &record : m_rows) {
        if (record.block == Record::none)
            continue;
        const char *from = old[record.block].data.get() + record.offset;
        const quint32 size = layoutAt(from).size;
        const auto [block, offset] = allocate(size);
        std::memcpy(m_blocks[block].data.get() + offset, from, size);
        record.block = block;
        record.offset = offset & largestBlock;
    }
    m_garbage = 0;
}

void RowStore::reserve(qsizetype rows, qsizetype textBytes)
{
    const size_t wanted = m_rows.size() + static_cast<size_t>(std::max<qsizetype>(rows, 0));
    if (wanted > m_rows.capacity())
        m_rows.reserve(wanted);
    // The first block is sized to what is coming, so a small load sets aside no more than it
    // needs; a large one goes on in blocks of the full size.
    if (m_blocks.empty()) {
        const quint64 need = quint64(std::max<qsizetype>(textBytes, 0)) +
                             quint64(std::max<qsizetype>(rows, 0)) * cellCount;
        m_firstBlockSize = std::clamp<quint64>(need, 1, blockSize);
        // For a large load the blocks are set aside at once and their pages set up on a few
        // threads, while no texts are copied yet: one thread copying them into fresh pages
        // would spend most of its time waiting on the pages' set-up.
        if (need >= readyAhead) {
            std::vector<std::pair<void *, std::size_t>> pieces;
            if (rows > 0) {
                pieces.push_back({m_rows.data() + m_rows.size(),
                                  static_cast<std::size_t>(rows) * sizeof(Record)});
            }
            m_ready.clear();
            for (quint64 held = 0; held < need; held += blockSize) {
                m_ready.push_back(newBlock(blockSize));
                pieces.push_back({m_ready.back().data.get(), blockSize});
            }
            prepareLarge(pieces);
        }
    }
}

qsizetype RowStore::memoryUsed() const
{
    qsizetype bytes = static_cast<qsizetype>(m_rows.capacity() * sizeof(Record));
    for (const Block &block : m_blocks)
        bytes += block.capacity;
    for (const Block &block : m_ready)
        bytes += block.capacity;
    return bytes;
}

} // namespace core
