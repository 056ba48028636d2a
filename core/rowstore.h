#pragma once

#include "core/hugepages.h"
#include "core/prefetch.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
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
// A text read with text() stays valid until the next change.
class RowStore
{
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
    // A row with these texts at the end. False, and no row, when they are too large for one.
    bool append(const Texts &texts);
    // False, and nothing changed, when the row would grow too large.
    bool setText(int row, int column, QByteArrayView text);
    QByteArrayView text(int row, int column) const;
    Texts texts(int row) const;
    // Hints that a row's record, or its lengths and texts, will be read soon; changes nothing.
    void prefetchRecord(int row) const;
    void prefetchTexts(int row) const;
    // Whether any text of the row holds a zero byte.
    bool holdsZeroByte(int row) const;
    void remove(int row);
    void clear();
    // The row at `from` goes to place `to`; the rows between move up or down by one.
    void move(int from, int to);
    // The row at `order[i]` goes to place i; `order` names every row exactly once.
    void reorder(const std::vector<qint32> &order);

    // Room for what is about to be added; a hint that changes nothing else.
    void reserve(qsizetype rows, qsizetype textBytes);
    // Gives back the room that reserve set aside and no text took, once what was announced
    // has come (or less of it).
    void releaseReserved() { m_ready.clear(); }
    // Bytes held for the texts, garbage and unused room included, and for the records.
    qsizetype memoryUsed() const;

private:
    // Where a row's bytes lie; a row of empty texts has none.
    struct Record
    {
        static constexpr quint32 none = ~quint32(0);
        quint32 block = none;
        quint32 offset : 31 = 0;
        // Whether a text of the row holds a zero byte, found as the row is written.
        quint32 holdsZero : 1 = 0;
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
    // A row's bytes read back: its lengths and where its texts begin.
    struct Layout
    {
        std::array<quint32, cellCount> lengths{};
        const char *texts = nullptr;
        quint32 textBytes = 0;
        quint32 size = 0; // lengths and texts together
    };

    static Block newBlock(quint64 size);
    const char *bytesOf(const Record &record) const;
    static Layout layoutAt(const char *bytes);
    Layout layoutOf(const Record &record) const { return layoutAt(bytesOf(record)); }
    bool isAtTail(const Record &record, quint32 size) const;
    // Writes a row of these texts at the end of the store; false when it is too large.
    bool write(Record &record, const Texts &texts);
    std::pair<quint32, quint32> allocate(quint32 size);
    void collectIfWasteful();

    // Blocks grow from small to full size: a catalogue of a few rows sets aside little.
    static constexpr quint64 firstBlockSize = 64 * 1024;

    std::vector<Record, LargeAllocator<Record>> m_rows;
    std::vector<Block> m_blocks;
    // Blocks set aside and made ready ahead of a large load, taken before new ones.
    std::vector<Block> m_ready;
    quint64 m_firstBlockSize = firstBlockSize;
    qsizetype m_garbage = 0;
    qsizetype m_live = 0;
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
    quint32 texts = 0;
    for (quint32 &length : layout.lengths) {
        // Seven bits a byte, the lowest first; a set top bit says more follow.
        quint32 value = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char byte = *p++;
            value |= quint32(byte & 0x7F) << shift;
            if (byte < 0x80)
                break;
        }
        length = value;
        texts += value;
    }
    layout.texts = reinterpret_cast<const char *>(p);
    layout.textBytes = texts;
    layout.size = static_cast<quint32>(layout.texts - bytes) + texts;
    return layout;
}

inline QByteArrayView RowStore::text(int row, int column) const
{
    if (row < 0 || row >= count() || column < 0 || column >= cellCount)
        return {};
    const Layout layout = layoutOf(m_rows[static_cast<size_t>(row)]);
    quint32 begin = 0;
    for (int c = 0; c < column; ++c)
        begin += layout.lengths[static_cast<size_t>(c)];
    const quint32 length = layout.lengths[static_cast<size_t>(column)];
    if (length == 0)
        return QByteArrayView("", 0);
    return QByteArrayView(layout.texts + begin, length);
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
        texts[c] = QByteArrayView(at, layout.lengths[c]);
        at += layout.lengths[c];
    }
    return texts;
}

} // namespace core
