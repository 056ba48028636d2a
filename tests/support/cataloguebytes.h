#pragma once

// Catalogue files written and read in the test itself, byte by byte, so that what the program
// stores and loads is held to the file's layout and never to the code under test: a 32-bit
// little-endian row count, then each row's eight texts, each behind its length prefix.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QtEndian>

#include <optional>

namespace cataloguebytes {

using Row = QByteArrayList; // up to eight texts; the missing ones are empty

inline void appendInt32(QByteArray &bytes, quint32 value)
{
    char le[4];
    qToLittleEndian<quint32>(value, le);
    bytes.append(le, 4);
}

// One text in the writer's form: a 1-byte prefix up to 254, 0xFF and a 16-bit length up to
// 65,533, and past that 0xFF 0xFF 0xFF and a 32-bit length.
inline QByteArray text(const QByteArray &text)
{
    QByteArray bytes;
    const auto length = static_cast<quint32>(text.size());
    if (length < 0xFF) {
        bytes.append(static_cast<char>(length));
    } else if (length <= 0xFFFD) {
        bytes.append('\xFF');
        bytes.append(static_cast<char>(length & 0xFF));
        bytes.append(static_cast<char>(length >> 8));
    } else {
        bytes.append("\xFF\xFF\xFF", 3);
        appendInt32(bytes, length);
    }
    return bytes + text;
}

inline QByteArray row(const Row &cells)
{
    QByteArray bytes;
    for (qsizetype c = 0; c < 8; ++c)
        bytes += text(c < cells.size() ? cells[c] : QByteArray());
    return bytes;
}

// The whole file of `rows`.
inline QByteArray file(const QList<Row> &rows)
{
    QByteArray bytes;
    appendInt32(bytes, static_cast<quint32>(rows.size()));
    for (const Row &cells : rows)
        bytes += row(cells);
    return bytes;
}

// The file of `rows` damaged at row `row` (from 0) as `damage` says: "cut" within the row,
// "marker" a text's length there that no file holds, "count" a count `row` too high, or
// "trailing" a few bytes after the last entry.
inline QByteArray damaged(const QList<Row> &rows, QByteArrayView damage, int row)
{
    QByteArray bytes = file(rows);
    const qsizetype at = file(rows.first(row)).size() + 3; // within the row
    if (damage == "cut")
        bytes.truncate(at);
    else if (damage == "marker")
        bytes.insert(at, "\xff\xff\xff\xff\xff\xff\x7f", 7);
    else if (damage == "count")
        bytes.replace(0, 4, file(QList<Row>(rows.size() + row, rows[0])).first(4));
    else
        bytes.append(QByteArray(row % 7 + 1, '\x05'));
    return bytes;
}

// The rows of a file in the writer's form, each with its eight texts as stored; nothing when
// the bytes are not such a file whole (short, a prefix of another form, bytes after the rows).
inline std::optional<QList<Row>> rows(const QByteArray &bytes)
{
    qsizetype at = 0;
    const auto take = [&](qsizetype count) -> std::optional<QByteArray> {
        if (count < 0 || bytes.size() - at < count)
            return std::nullopt;
        at += count;
        return bytes.mid(at - count, count);
    };
    const auto uint32 = [&]() -> std::optional<quint32> {
        const std::optional<QByteArray> le = take(4);
        if (!le)
            return std::nullopt;
        return qFromLittleEndian<quint32>(le->constData());
    };
    const std::optional<quint32> count = uint32();
    if (!count || qint32(*count) < 0)
        return std::nullopt;
    QList<Row> result;
    for (quint32 r = 0; r < *count; ++r) {
        Row cells;
        for (int c = 0; c < 8; ++c) {
            const std::optional<QByteArray> first = take(1);
            if (!first)
                return std::nullopt;
            quint32 length = static_cast<unsigned char>(first->at(0));
            if (length == 0xFF) {
                const std::optional<QByteArray> word = take(2);
                if (!word)
                    return std::nullopt;
                length = qFromLittleEndian<quint16>(word->constData());
                if (length == 0xFFFF) {
                    const std::optional<quint32> wide = uint32();
                    if (!wide)
                        return std::nullopt;
                    length = *wide;
                } else if (length == 0xFFFE) {
                    return std::nullopt; // the writer never writes a wide text
                }
            }
            const std::optional<QByteArray> cell = take(qsizetype(length));
            if (!cell)
                return std::nullopt;
            cells.append(*cell);
        }
        result.append(cells);
    }
    if (at != bytes.size())
        return std::nullopt;
    return result;
}

} // namespace cataloguebytes
