#pragma once

#include "core/hugepages.h"
#include "core/prefetch.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace core {

// The texts of the catalogue's rows, eight 8-bit texts a row, and their collection.
//
// A row's texts lie together in large blocks, led by their eight lengths (one byte each for a
// text shorter than 128 bytes), much as the catalogue file holds them; each row has one small
// record that says where. A change writes the row anew at the end of the store and leaves the
// old bytes as garbage, which is collected once it outweighs the live texts.
//
// A row holds texts of any length that memory allows: lengths and sizes are 64-bit, and a row
// larger than a block gets a block of its own. Every change either completes or raises
// std::bad_alloc and leaves the store as it was.
//
// A text read with text() stays valid until the next change.
class RowStore
{
    // Where a row's bytes lie; a row of empty texts has none. Offsets stay below the block
    // size: a row larger than that has a block of its own.
    struct Record
    {
        static constexpr quint32 none = ~quint32(0);
        quint32 block = none;
        quint32 offset : 31 = 0;
        // Whether a text of the row holds a zero byte, found as the row is written.
        quint32 holdsZero : 1 = 0;
    };

public:
    static constexpr int cellCount = 8;
    using Texts = std::array<QByteArrayView, cellCount>;

    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    int count() const { return static_cast<int>(m_rows.size()); }
    // A row of eight empty texts at index n, 0 <= n <= count().
    void insertEmpty(int n);
    // A row with these texts at the end.
    void append(const Texts &texts);
    // `count` rows at the end, textsOf(i) giving the texts of the i-th. The room is taken in
    // order here, and the bytes are written on the pool's threads at once: textsOf is called
    // twice a row, on any of them. For want of room nothing is added.
    void appendAll(qsizetype count, const std::function<Texts(qsizetype)> &textsOf);
    // False, and nothing changed, for a row or column that does not exist.
    bool setText(int row, int column, QByteArrayView text);

    // A row's texts written into the store but not yet one of its rows, for a caller that
    // announces the new row between the step that can fail and the one that cannot. Dropped
    // without being added, it gives its room back.
    class Prepared
    {
    public:
        Prepared(Prepared &&other) noexcept;
        Prepared &operator=(Prepared &&) = delete;
        ~Prepared();

    private:
        friend RowStore;
        Prepared(RowStore &store) : m_store(&store) {}
        RowStore *m_store;
        Record m_record;
        quint64 m_size = 0;
    };
    // Writes the texts and sets room aside for one more row.
    Prepared prepare(const Texts &texts);
    // Adds the prepared row at index n, 0 <= n <= count(); it cannot fail.
    void insert(int n, Prepared &&row) noexcept;

    // A row's texts replaced, the old ones kept where they lie until the replacement is
    // settled: undo() puts them back without needing room, settle() lets them go.
    class Replaced
    {
    private:
        friend RowStore;
        int m_row = -1;
        Record m_before;
        Record m_after;
        quint64 m_oldSize = 0;
        quint64 m_newSize = 0;
    };
    Replaced replace(int row, const Texts &texts);
    void undo(const Replaced &replaced) noexcept;
    void settle(const Replaced &replaced) noexcept;
    QByteArrayView text(int row, int column) const;
    Texts texts(int row) const;
    // Hints that a row's record, or its lengths and texts, will be read soon; changes nothing.
    void prefetchRecord(int row) const;
    void prefetchTexts(int row) const;
    // Whether any text of the row holds a zero byte.
    bool holdsZeroByte(int row) const;
    void remove(int row) noexcept;
    void clear() noexcept;
    // Exchanges the rows of two stores.
    void swap(RowStore &other) noexcept;
    // The row at `from` goes to place `to`; the rows between move up or down by one.
    void move(int from, int to);
    // The row at `order[i]` goes to place i; `order` names every row exactly once.
    void reorder(const std::vector<qint32> &order);

    // Room for what is about to be added; a hint that changes nothing else, and that is
    // dropped when there is no such room.
    void reserve(qsizetype rows, qsizetype textBytes);
    // Gives back the room that reserve set aside and no text took, once what was announced
    // has come (or less of it).
    void releaseReserved() noexcept;
    // Bytes held for the texts, garbage and unused room included, and for the records.
    qsizetype memoryUsed() const;

private:
    struct FreeBlock
    {
        void operator()(char *data) const;
    };
    struct Block
    {
        std::unique_ptr<char, FreeBlock> data;
        quint64 capacity = 0;
        quint64 used = 0;
    };
    // A row's bytes read back: its lengths and where its texts begin.
    struct Layout
    {
        std::array<quint64, cellCount> lengths{};
        const char *texts = nullptr;
        quint64 textBytes = 0;
        quint64 size = 0; // lengths and texts together
    };
    using Blocks = std::vector<Block>;

    static Block newBlock(quint64 size);
    const char *bytesOf(const Record &record) const;
    static Layout layoutAt(const char *bytes);
    Layout layoutOf(const Record &record) const { return layoutAt(bytesOf(record)); }
    bool isAtTail(const Record &record, quint64 size) const;
    // Writes a row of these texts at the end of the store and returns its record and size;
    // the store counts it only once it is added.
    std::pair<Record, quint64> write(const Texts &texts);
    // The bytes a row of these texts takes: lengths and texts together.
    static quint64 sizeOf(const Texts &texts);
    // Writes a row's lengths and texts at `into`, which has room for sizeOf(texts); returns
    // whether a text holds a zero byte.
    static bool writeAt(char *into, const Texts &texts);
    // Room for `size` bytes at the end of `blocks`, in a new block when the last lacks it.
    // A new block comes from `ready` when one there is large enough.
    static std::pair<quint32, quint32> allocate(Blocks &blocks, quint64 size, quint64 firstSize,
                                                Blocks *ready = nullptr);
    void makeRoomForRecord();
    void collectIfWasteful() noexcept;

    // Blocks grow from small to full size: a catalogue of a few rows sets aside little.
    static constexpr quint64 firstBlockSize = 64 * 1024;

    std::vector<Record, LargeAllocator<Record>> m_rows;
    Blocks m_blocks;
    // Blocks set aside and made ready ahead of a large load, taken before new ones.
    Blocks m_ready;
    quint64 m_firstBlockSize = firstBlockSize;
    qsizetype m_garbage = 0;
    qsizetype m_live = 0;
    // The pages of the records and of m_ready set up ahead of a large load; last, so that it
    // stops before the memory it sets up goes.
    PagePreparation m_preparing;
};

inline const char *RowStore::bytesOf(const Record &record) const
{
    return record.block == Record::none ? nullptr
                                        : m_blocks[record.block].data.get() + record.offset;
}

inline RowStore::Layout RowStore::layoutAt(const char *bytes)
{
    Layout layout;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (!p)
        return layout;
    quint64 texts = 0;
    for (quint64 &length : layout.lengths) {
        // Seven bits a byte, the lowest first; a set top bit says more follow.
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char byte = *p++;
            value |= quint64(byte & 0x7F) << shift;
            if (byte < 0x80)
                break;
        }
        length = value;
        texts += value;
    }
    layout.texts = reinterpret_cast<const char *>(p);
    layout.textBytes = texts;
    layout.size = static_cast<quint64>(layout.texts - bytes) + texts;
    return layout;
}

inline QByteArrayView RowStore::text(int row, int column) const
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return {};
    const Layout layout = layoutOf(m_rows[static_cast<size_t>(row)]);
    quint64 begin = 0;
    for (int c = 0; c < column; ++c)
        begin += layout.lengths[static_cast<size_t>(c)];
    const quint64 length = layout.lengths[static_cast<size_t>(column)];
    if (length == 0)
        return QByteArrayView("", 0);
    return QByteArrayView(layout.texts + begin, static_cast<qsizetype>(length));
}

inline void RowStore::prefetchRecord(int row) const
{
    if (row >= 0 && row < count())
        prefetchAddress(&m_rows[static_cast<size_t>(row)]);
}

inline void RowStore::prefetchTexts(int row) const
{
    if (row >= 0 && row < count()) {
        if (const char *bytes = bytesOf(m_rows[static_cast<size_t>(row)]))
            prefetchAddress(bytes);
    }
}

inline RowStore::Texts RowStore::texts(int row) const
{
    Texts texts;
    if (row < 0 || row >= count())
        return texts;
    const Layout layout = layoutOf(m_rows[static_cast<size_t>(row)]);
    const char *at = layout.texts ? layout.texts : "";
    for (size_t c = 0; c < texts.size(); ++c) {
        texts[c] = QByteArrayView(at, static_cast<qsizetype>(layout.lengths[c]));
        at += layout.lengths[c];
    }
    return texts;
}

} // namespace core
