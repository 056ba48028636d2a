/*
 * Stores and loads 32-bit integers and length-prefixed texts through one buffer over a QIODevice;
 * the inline functions of the class take short texts that fit the buffer, and the functions here
 * take the remaining cases. When storing, m_pos counts the bytes waiting in the buffer, and flush
 * passes them on. When loading, the unread bytes run from m_pos to m_end, and fill replaces them
 * once they are used up. Returned views point into the buffer, m_text or m_texts, which is why a
 * later call can end their validity. Failures of the device are raised as FileException, early
 * ends and misplaced markers as ArchiveException.
 */
#include "core/archive.h"

#include "core/fileexception.h"

#include <QFileDevice>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace core {

namespace {

// As a first byte, says that a 16-bit word follows; smaller first bytes are the length itself.
constexpr quint32 lengthEscape = 0xFF;
// As the 16-bit word, says that the text is stored in 16-bit units and that its length prefix
// follows, starting again from the one-byte form.
constexpr quint32 wideMarker = 0xFFFE;
// As the 16-bit word, says that the length follows in 32 bits.
constexpr quint32 longForm = 0xFFFF;
// The longest length the 16-bit form carries; 0xFFFE and 0xFFFF mean something else.
constexpr quint32 longest16BitLength = 0xFFFD;
// A text that does not lie whole in the buffer grows by steps no larger than what has arrived.
constexpr qsizetype firstTextStep = 64 * 1024;

} // namespace

const char *ArchiveException::what() const noexcept
{
    return m_cause == Cause::endOfFile ? "unexpected end of archive" : "bad archive layout";
}

// The device and the code page are held by reference and must outlive the archive. The capacity is
// at least 1, since writeBytes would go round forever on a buffer without room.
Archive::Archive(QIODevice &device, Mode mode, QString path, const CodePage &codePage,
                 qsizetype bufferSize)
    : m_device(device), m_mode(mode), m_path(std::move(path)), m_codePage(codePage),
      m_capacity(std::max<qsizetype>(bufferSize, 1)),
      m_buffer(std::make_unique_for_overwrite<char[]>(static_cast<size_t>(m_capacity)))
{}

// Each caller clears errno just before its device call, so that an older error is not reported
// here. A device that fails without setting errno is reported as EIO.
void Archive::raiseDeviceError()
{
    const int error = errno != 0 ? errno : EIO;
    throw FileException::fromErrno(error, m_path);
}

// ---- storing

void Archive::writeBytes(const char *from, qsizetype count)
{
    // A full buffer is flushed only when more bytes arrive. With a capacity of 4096 and m_pos at
    // 4090, ten bytes go in as six, a flush, and then four.
    while (count > 0) {
        if (m_pos == m_capacity)
            flush();
        const qsizetype step = std::min(count, m_capacity - m_pos);
        std::memcpy(m_buffer.get() + m_pos, from, static_cast<size_t>(step));
        m_pos += step;
        from += step;
        count -= step;
    }
}

// For storing only: when loading, m_pos is the reading position and says nothing about bytes to
// write. A short write counts as a failure, and m_pos is reset only once the device has taken
// everything.
void Archive::flush()
{
    if (m_pos == 0)
        return;
    errno = 0;
    if (m_device.write(m_buffer.get(), m_pos) != m_pos)
        raiseDeviceError();
    m_pos = 0;
}

// A run shorter than the buffer is copied into it. For a longer one the buffered bytes must go out
// first, or they would land behind the run.
void Archive::writeRaw(QByteArrayView bytes)
{
    if (bytes.size() < m_capacity) {
        writeBytes(bytes.data(), bytes.size());
        return;
    }
    // Large runs go to the device at once.
    flush();
    errno = 0;
    if (m_device.write(bytes.data(), bytes.size()) != bytes.size())
        raiseDeviceError();
}

void Archive::writeInt32(qint32 value)
{
    const auto bits = static_cast<quint32>(value);
    // Shifts give the same bytes on any host: 258 is stored as 02 01 00 00, and -1 as four bytes
    // FF.
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF),
                           static_cast<char>((bits >> 24) & 0xFF)};
    writeBytes(bytes, 4);
}

// Also takes short texts that do not fit the room left in the buffer. The prefixes by length: 254
// gives FE; 255 gives FF FF 00; 65533 gives FF FD FF; 65534 gives FF FF FF and then FE FF 00 00.
void Archive::writeTextSlowly(QByteArrayView text)
{
    const auto length = static_cast<quint64>(text.size());
    if (length < lengthEscape) {
        const char prefix = static_cast<char>(length);
        writeBytes(&prefix, 1);
    } else if (length <= longest16BitLength) {
        const char prefix[3] = {static_cast<char>(0xFF), static_cast<char>(length & 0xFF),
                                static_cast<char>(length >> 8)};
        writeBytes(prefix, 3);
    } else {
        const char prefix[3] = {static_cast<char>(0xFF), static_cast<char>(0xFF),
                                static_cast<char>(0xFF)};
        writeBytes(prefix, 3);
        // The layout has no longer form; a text beyond 4 GiB cannot be stored.
        if (length > 0xFFFFFFFFu)
            throw FileException(FileException::Cause::generic, m_path, EFBIG);
        writeInt32(static_cast<qint32>(static_cast<quint32>(length)));
    }
    writeBytes(text.data(), text.size());
}

void Archive::Close()
{
    if (!IsStoring())
        return;
    flush();
    // A file device may hold bytes in a buffer of its own. Flushing it here lets a failed write be
    // raised to the caller.
    if (auto *file = qobject_cast<QFileDevice *>(&m_device)) {
        errno = 0;
        if (!file->flush())
            raiseDeviceError();
    }
}

// ---- loading

void Archive::keepTaken()
{
    // Called only when nothing is left unread, because unread bytes would go away with the old
    // buffer. The caller then reads into the new one and sets m_pos and m_end. The replacement is
    // obtained before the old buffer is handed over, so running out of memory leaves m_buffer in
    // place.
    if (!m_holdsTaken)
        return;
    std::unique_ptr<char[]> fresh;
    if (m_spares.empty()) {
        fresh = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(m_capacity));
    } else {
        fresh = std::move(m_spares.back());
        m_spares.pop_back();
    }
    m_setAside.push_back(std::move(m_buffer));
    m_buffer = std::move(fresh);
    m_holdsTaken = false;
}

// The buffers must have the size of m_capacity, since fill reads that many bytes into a spare.
// With no spares left the whole vector is taken over, which needs no allocation.
void Archive::giveBack(std::vector<std::unique_ptr<char[]>> buffers) noexcept
{
    if (m_spares.empty()) {
        m_spares = std::move(buffers);
        return;
    }
    try {
        for (std::unique_ptr<char[]> &buffer : buffers)
            m_spares.push_back(std::move(buffer));
    } catch (const std::bad_alloc &) {
        // Those there is no room to keep are freed.
    }
}

void Archive::shrinkBuffer(qsizetype capacity)
{
    // Buffers set aside and spares have the old capacity, and setAsideBytes and fill count on
    // m_capacity being theirs too; hence not while taken rows are kept.
    Q_ASSERT(IsLoading() && !m_keepTaken);
    const qsizetype unread = m_end - m_pos;
    // Unread bytes set the lower limit: asked for 4096 with 10000 unread, the new buffer holds
    // 10000. If that is no smaller than the present one, nothing changes.
    const qsizetype smaller = std::max<qsizetype>({capacity, unread, 1});
    if (smaller >= m_capacity)
        return;
    std::unique_ptr<char[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(smaller));
    } catch (const std::bad_alloc &) {
        return; // the large buffer stays, which reads as well
    }
    if (unread > 0)
        std::memcpy(buffer.get(), m_buffer.get() + m_pos, static_cast<size_t>(unread));
    m_buffer = std::move(buffer);
    m_capacity = smaller;
    m_pos = 0;
    m_end = unread;
}

// Needs m_pos == m_end, as what the buffer holds is overwritten. The device may deliver less than
// the capacity, and m_end records how much came.
void Archive::fill()
{
    keepTaken();
    errno = 0;
    const qint64 got = m_device.read(m_buffer.get(), m_capacity);
    if (got < 0)
        raiseDeviceError();
    // Callers come here because they need more bytes, so an end of data is a failure; atEnd is the
    // way to ask without one.
    if (got == 0)
        throw ArchiveException(ArchiveException::Cause::endOfFile);
    m_pos = 0;
    m_end = static_cast<qsizetype>(got);
}

void Archive::readBytes(char *into, qsizetype count)
{
    while (count > 0) {
        if (m_pos == m_end) {
            // Happens only with the buffer used up, so the order of bytes holds. With a capacity
            // of 4096, 100 bytes unread and 10000 wanted, 100 are copied and the other 9900 asked
            // of the device directly; once fewer than 4096 are missing, the rest goes through
            // fill. The buffer is not touched, so taken rows in it stay valid.
            if (count >= m_capacity) {
                // Large reads bypass the buffer.
                errno = 0;
                const qint64 got = m_device.read(into, count);
                if (got < 0)
                    raiseDeviceError();
                if (got == 0)
                    throw ArchiveException(ArchiveException::Cause::endOfFile);
                into += got;
                count -= static_cast<qsizetype>(got);
                continue;
            }
            fill();
        }
        const qsizetype step = std::min(count, m_end - m_pos);
        std::memcpy(into, m_buffer.get() + m_pos, static_cast<size_t>(step));
        m_pos += step;
        into += step;
        count -= step;
    }
}

void Archive::requireAvailable(quint64 count)
{
    const auto buffered = static_cast<quint64>(m_end - m_pos);
    // Up to the first step the room set aside is small anyway, and asking a file for its size
    // is a system call: most texts that cross the buffer's end are short.
    if (count <= buffered || count <= quint64(firstTextStep) || m_device.isSequential())
        return;
    // The device's position lies behind the bytes already buffered, so these are added to what it
    // still has. A damaged prefix can claim almost 4 GiB, and this comparison stops it before the
    // text's room grows.
    const qint64 rest = m_device.size() - m_device.pos();
    if (count > buffered + static_cast<quint64>(std::max<qint64>(rest, 0)))
        throw ArchiveException(ArchiveException::Cause::endOfFile);
}

qint64 Archive::bytesLeft() const
{
    if (m_device.isSequential())
        return -1;
    // For a file of 10000 bytes with 4096 read into the buffer and 96 of them used, this gives
    // 4000 + 5904 = 9904.
    return (m_end - m_pos) + std::max<qint64>(m_device.size() - m_device.pos(), 0);
}

// Finds out by reading ahead into the buffer, so the bytes that arrive are there for the next
// read. Like fill, it may therefore end the validity of earlier views, but it returns true at the
// end instead of throwing.
bool Archive::atEnd()
{
    if (m_pos < m_end)
        return false;
    keepTaken();
    errno = 0;
    const qint64 got = m_device.read(m_buffer.get(), m_capacity);
    if (got < 0)
        raiseDeviceError();
    m_pos = 0;
    m_end = static_cast<qsizetype>(got);
    return got == 0;
}

qint32 Archive::readInt32()
{
    unsigned char bytes[4];
    // An integer that crosses the buffer's end goes through readBytes, which joins the two parts.
    if (m_end - m_pos >= 4) {
        std::memcpy(bytes, m_buffer.get() + m_pos, 4);
        m_pos += 4;
    } else {
        readBytes(reinterpret_cast<char *>(bytes), 4);
    }
    const quint32 bits = quint32(bytes[0]) | (quint32(bytes[1]) << 8) | (quint32(bytes[2]) << 16) |
                         (quint32(bytes[3]) << 24);
    return static_cast<qint32>(bits);
}

// Undoes the prefixes of writeTextSlowly and also accepts the wide marker, which this class does
// not write. The bytes FF FE FF 05 set wide and return 5, a count of 16-bit units, not bytes. The
// 32-bit form is returned unsigned, so lengths from 2 GiB up do not turn negative.
quint32 Archive::readLength(bool *wide)
{
    *wide = false;
    for (;;) {
        unsigned char first;
        readBytes(reinterpret_cast<char *>(&first), 1);
        if (first < lengthEscape)
            return first;
        unsigned char word[2];
        readBytes(reinterpret_cast<char *>(word), 2);
        const quint32 value = quint32(word[0]) | (quint32(word[1]) << 8);
        if (value == longForm)
            return static_cast<quint32>(readInt32());
        if (value != wideMarker)
            return value;
        // A wide-text marker: the unit count follows. A second marker is no length.
        if (*wide)
            throw ArchiveException(ArchiveException::Cause::badSchema);
        *wide = true;
    }
}

// Walks over the length bytes alone and moves m_pos only after a whole row. A row cut off by the
// buffer's end, or holding a text with a longer prefix, stays unread for the other reading
// functions.
void Archive::takeWholeRows(qsizetype textsPerRow, qsizetype most,
                            std::vector<const char *> &starts)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_buffer.get());
    for (qsizetype taken = 0; taken < most; ++taken) {
        qsizetype at = m_pos;
        for (qsizetype t = 0; t < textsPerRow; ++t) {
            if (at >= m_end)
                return;
            const qsizetype length = bytes[at];
            // The prefix byte needs room as well: with 5 bytes left a length of 4 fits, and 5 does
            // not.
            if (length >= qsizetype(lengthEscape) || length >= m_end - at)
                return;
            at += 1 + length;
        }
        starts.push_back(m_buffer.get() + m_pos);
        m_pos = at;
        // Marks the buffer, so that keepTaken sets it aside before the next fill instead of
        // letting it be overwritten.
        m_holdsTaken = m_keepTaken;
    }
}

void Archive::readTextViewsSlowly(std::span<QByteArrayView> texts, qsizetype &read)
{
    // The texts read so far are kept apart, since reading on may fill the buffer anew; the
    // views are set to where they are kept, also when a failure stops the reading.
    m_texts.resize(0); // keeps its room
    // End offsets are kept instead of views because m_texts may move as it grows. After "ab" and
    // "cde" they are 2 and 5, so the second text is bytes 2 to 5. The views are made from them at
    // the end.
    std::vector<qsizetype> ends;
    ends.reserve(texts.size());
    const auto keep = [&](QByteArrayView text) {
        m_texts.append(text);
        ends.push_back(m_texts.size());
    };
    const auto point = [&] {
        for (size_t i = 0; i < ends.size(); ++i) {
            const qsizetype begin = i == 0 ? 0 : ends[i - 1];
            texts[i] = QByteArrayView(m_texts.constData() + begin, ends[i] - begin);
        }
    };
    // The texts already taken still point into the buffer and must be copied before the first read
    // that could refill it.
    for (qsizetype i = 0; i < read; ++i)
        keep(texts[static_cast<size_t>(i)]);
    try {
        for (; read < static_cast<qsizetype>(texts.size()); ++read) {
            const qsizetype before = m_texts.size();
            const QByteArrayView text = readTextViewOnto(m_texts);
            if (m_texts.size() == before)
                keep(text); // a view into the buffer, or an empty text
            else
                ends.push_back(m_texts.size()); // read onto the kept texts already
        }
    } catch (...) {
        // A text broken off halfway may have left bytes in m_texts, but no end was noted for it,
        // so the views cover whole texts only.
        point();
        throw;
    }
    point();
}

QByteArrayView Archive::readTextViewSlowly()
{
    m_text.clear();
    return readTextViewOnto(m_text);
}

QByteArrayView Archive::readTextViewOnto(QByteArray &into)
{
    if (QByteArrayView text; shortTextInBuffer(text, m_pos))
        return text;
    bool wide = false;
    const quint32 length = readLength(&wide);
    if (!wide) {
        // Covers texts of 255 bytes and more, and those whose prefix was split by a refill: if the
        // content now lies whole in the buffer, no copy is needed. Empty texts end here too.
        if (length <= static_cast<quint64>(m_end - m_pos)) {
            const QByteArrayView text(m_buffer.get() + m_pos, static_cast<qsizetype>(length));
            m_pos += static_cast<qsizetype>(length);
            return text;
        }
        requireAvailable(length);
        const qsizetype base = into.size();
        qsizetype got = 0;
        const auto total = static_cast<qsizetype>(length);
        while (got < total) {
            // The steps double what is there: 200 KiB arrive as 64, 64 and 72. A false length on a
            // stream, whose size cannot be checked, thus takes no more than about twice the room
            // of the data received, or one first step.
            const qsizetype step = std::min(total - got, std::max(firstTextStep, got));
            into.resize(base + got + step);
            readBytes(into.data() + base + got, step);
            got += step;
        }
        // Taken after the last resize, which may have moved the bytes.
        return QByteArrayView(into.constData() + base, total);
    }

    const quint64 bytes = quint64(length) * 2;
    requireAvailable(bytes);
    std::vector<char16_t> units;
    qsizetype got = 0;
    const auto total = static_cast<qsizetype>(length);
    while (got < total) {
        const qsizetype step = std::min(total - got, std::max(firstTextStep, got));
        units.resize(static_cast<size_t>(got + step));
        readBytes(reinterpret_cast<char *>(units.data() + got), step * 2);
        got += step;
    }
    // Little-endian units up to the first zero unit.
    qsizetype used = 0;
    // All units have been read already, so stopping at a zero unit does not leave the reader
    // inside the text. Each unit is put together from its two bytes in place, which makes the
    // result independent of the host's byte order.
    for (; used < total; ++used) {
        const auto *raw = reinterpret_cast<const unsigned char *>(units.data() + used);
        units[static_cast<size_t>(used)] = static_cast<char16_t>(raw[0] | (raw[1] << 8));
        if (units[static_cast<size_t>(used)] == 0)
            break;
    }
    const qsizetype base = into.size();
    into.append(m_codePage.fromUtf16Units(units.data(), used));
    // The size comes from what was appended, as the converted text can differ in length from the
    // unit count.
    return QByteArrayView(into.constData() + base, into.size() - base);
}

} // namespace core

namespace core {

qint64 Archive::readTextInPiecesSlowly(const std::function<void(QByteArrayView)> &piece)
{
    bool wide = false;
    const quint32 length = readLength(&wide);
    if (!wide) {
        // Pieces are views into the buffer and last only for the call, since the next fill
        // overwrites them. No check against the device's size is made: nothing grows with the
        // claimed length.
        for (qint64 left = length; left > 0;) {
            if (m_pos == m_end)
                fill();
            const qsizetype step = static_cast<qsizetype>(std::min<qint64>(left, m_end - m_pos));
            piece(QByteArrayView(m_buffer.get() + m_pos, step));
            m_pos += step;
            left -= step;
        }
        // An empty text still yields one call, so piece runs at least once for each text read.
        if (length == 0)
            piece(QByteArrayView());
        return length;
    }

    // Units up to the first zero unit count; all of them are read. A unit that begins a pair
    // waits for the next piece, so that the pair converts as one character.
    std::vector<char16_t> units;
    // With a capacity of 4096 a piece is converted at 2048 units, or at 2049 when the 2048th
    // begins a pair; the extra place is for that second half.
    units.reserve(static_cast<size_t>(m_capacity / 2) + 1);
    bool ended = false;
    qint64 size = 0;
    const auto convert = [&](qsizetype count) {
        const QByteArray text = m_codePage.fromUtf16Units(units.data(), count);
        size += text.size();
        piece(text);
        units.erase(units.begin(), units.begin() + count);
    };
    for (qint64 left = length; left > 0; --left) {
        unsigned char raw[2];
        readBytes(reinterpret_cast<char *>(raw), 2);
        const auto unit = static_cast<char16_t>(raw[0] | (raw[1] << 8));
        // The zero unit and whatever follows it are read but dropped, which leaves the archive at
        // the start of the next item.
        if (ended || (ended = unit == 0))
            continue;
        units.push_back(unit);
        if (qsizetype(units.size()) >= m_capacity / 2 && !QChar::isHighSurrogate(unit))
            convert(qsizetype(units.size()));
    }
    // Converts what is left over, including a pair's first half whose second never came. The test
    // on size gives an empty text its one empty piece.
    if (!units.empty() || size == 0)
        convert(qsizetype(units.size()));
    return size;
}

} // namespace core
