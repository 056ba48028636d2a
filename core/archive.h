#pragma once

#include "core/codepage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class QIODevice;

namespace core {

// A failure of the archive's own layout: the data ended early, or a length prefix is not one.
class ArchiveException : public std::exception
{
public:
    enum class Cause
    {
        endOfFile,
        badSchema
    };

    explicit ArchiveException(Cause cause) : m_cause(cause) {}
    Cause cause() const { return m_cause; }
    const char *what() const noexcept override;

private:
    Cause m_cause;
};

// Buffered storing or loading of 32-bit little-endian integers and length-prefixed 8-bit texts
// over a device. It writes nothing of its own: no header, no trailer.
class Archive
{
public:
    enum class Mode
    {
        store,
        load
    };
    static constexpr qsizetype defaultBufferSize = 4096;
    // The buffer for reading or writing a catalogue file.
    static constexpr qsizetype fileBufferSize = 64 * 1024;
    // A load of all the rows reads in larger steps: the rows that lie whole in the buffer are
    // set in on a few threads at once, which pays only for many rows at a time.
    static constexpr qsizetype loadBufferSize = 16 * 1024 * 1024;
    // The load buffer for a file of `bytes` bytes (-1 when unknown): a sixteenth of it, from
    // 1 MiB up to loadBufferSize. A window holding the file holds little more than the rows then,
    // and a large file is still read in steps of the full size.
    static qsizetype loadBufferFor(qint64 bytes)
    {
        constexpr qsizetype least = 1024 * 1024;
        if (bytes < 0)
            return loadBufferSize;
        return static_cast<qsizetype>(std::clamp<qint64>(bytes / 16, least, loadBufferSize));
    }

    // `path` names the device in file failures. A larger buffer reads or writes a large file
    // in fewer, larger steps; what is stored or loaded is the same.
    Archive(QIODevice &device, Mode mode, QString path = {},
            const CodePage &codePage = CodePage::ansi(), qsizetype bufferSize = defaultBufferSize);
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
    // Writes out nothing: a storing archive must be closed with Close() to keep its data.
    ~Archive() = default;

    bool IsStoring() const { return m_mode == Mode::store; }
    bool IsLoading() const { return m_mode == Mode::load; }

    void writeInt32(qint32 value);
    void writeText(QByteArrayView text)
    {
        // Most texts are short and fit the buffer behind a one-byte prefix.
        if (text.size() < 0xFF && m_pos + 1 + text.size() <= m_capacity) {
            m_buffer[static_cast<size_t>(m_pos)] = static_cast<char>(text.size());
            if (!text.isEmpty())
                std::memcpy(m_buffer.get() + m_pos + 1, text.data(), size_t(text.size()));
            m_pos += 1 + text.size();
            return;
        }
        writeTextSlowly(text);
    }

    // Bytes as they are, such as rows that another archive has laid out.
    void writeRaw(QByteArrayView bytes);

    qint32 readInt32();
    // The text is valid until the next call on the archive.
    QByteArrayView readTextView()
    {
        QByteArrayView text;
        return shortTextInBuffer(text, m_pos) ? text : readTextViewSlowly();
    }
    QByteArray readText() { return readTextView().toByteArray(); }
    // Reads the next text without holding it whole: it goes to `piece` in order, piece by
    // piece, none larger than the buffer (a wide text converted); a text that lies whole in the
    // buffer comes as one piece. Returns the text's length in bytes.
    template <class Piece> qint64 readTextInPieces(Piece &&piece)
    {
        QByteArrayView text;
        if (qsizetype pos = m_pos; shortTextInBuffer(text, pos)) {
            piece(text);
            m_pos = pos;
            return text.size();
        }
        return readTextInPiecesSlowly(piece);
    }
    // Reads texts.size() texts one after another; all of them are valid until the next call on
    // the archive. `read` counts the texts read whole, and the first `read` of `texts` hold
    // them, also when a failure stops the reading.
    void readTextViews(std::span<QByteArrayView> texts, qsizetype &read)
    {
        // Most rows lie whole in the buffer: the texts are taken where they are.
        qsizetype pos = m_pos;
        read = viewsInBuffer(texts, pos);
        m_pos = pos;
        if (read < static_cast<qsizetype>(texts.size()))
            readTextViewsSlowly(texts, read);
    }

    // Reads the next texts.size() texts when all of them lie whole in the buffer in the short
    // form, valid until the next call on the archive; else reads nothing and returns false.
    bool readShortTextViews(std::span<QByteArrayView> texts)
    {
        qsizetype pos = m_pos;
        if (viewsInBuffer(texts, pos) < static_cast<qsizetype>(texts.size()))
            return false;
        m_pos = pos;
        return true;
    }

    // Loading: rows of `textsPerRow` texts each, as many of them, up to `most`, as lie whole in
    // the buffer with every text in the short form; the start of each goes to `starts` and the
    // reading goes on after the last. textsAt reads a row so taken, until the next call on the
    // archive (see keepTakenRows).
    void takeWholeRows(qsizetype textsPerRow, qsizetype most, std::vector<const char *> &starts);
    static void textsAt(const char *start, std::span<QByteArrayView> texts)
    {
        for (QByteArrayView &text : texts) {
            const auto length = static_cast<unsigned char>(*start);
            text = QByteArrayView(start + 1, length);
            start += 1 + length;
        }
    }

    // Loading: rows taken from here on stay where they lie while the reading goes on. A buffer
    // that holds taken rows is set aside when it is read into again, and the reading goes on in
    // a spare one (one given back, or a new one); setAside() hands over those set aside since
    // its last call, and giveBack() takes them back once their rows are done with.
    void keepTakenRows() { m_keepTaken = true; }
    std::vector<std::unique_ptr<char[]>> setAside() { return std::exchange(m_setAside, {}); }
    qint64 setAsideBytes() const { return qint64(m_setAside.size()) * m_capacity; }
    void giveBack(std::vector<std::unique_ptr<char[]>> buffers) noexcept;

    // Loading: the buffer shrinks to `capacity` bytes, or to what it holds unread where that is
    // more, and what is read next is the same. For a load done with its large steps: the room
    // goes back before what follows the load. Not while taken rows are kept; without room for
    // the smaller buffer the large one stays.
    void shrinkBuffer(qsizetype capacity);

    // Loading: the bytes still to come, or -1 when the device cannot tell.
    qint64 bytesLeft() const;
    // Loading: true when no byte is left to read; on a stream this waits for the next bytes
    // or the stream's end.
    bool atEnd();

    // Storing: writes out what is buffered. Loading: leaves the rest unread.
    void Close();

private:
    // Takes from `pos` on the texts that lie whole in the buffer, up to texts.size() of them;
    // returns how many.
    qsizetype viewsInBuffer(std::span<QByteArrayView> texts, qsizetype &pos) const
    {
        qsizetype taken = 0;
        for (QByteArrayView &text : texts) {
            if (!shortTextInBuffer(text, pos))
                break;
            ++taken;
        }
        return taken;
    }
    // Most texts are short and lie whole in the buffer behind a one-byte prefix: takes the one
    // at `pos` when it does.
    bool shortTextInBuffer(QByteArrayView &text, qsizetype &pos) const
    {
        if (pos >= m_end)
            return false;
        const auto length = static_cast<unsigned char>(m_buffer[static_cast<size_t>(pos)]);
        if (length >= 0xFF || length >= m_end - pos)
            return false;
        text = QByteArrayView(m_buffer.get() + pos + 1, length);
        pos += 1 + length;
        return true;
    }
    QByteArrayView readTextViewSlowly();
    // The next text: a view into the buffer when it lies whole there, else read onto the end of
    // `into` (a long text straight there, never through a copy) and a view of what was added.
    QByteArrayView readTextViewOnto(QByteArray &into);
    qint64 readTextInPiecesSlowly(const std::function<void(QByteArrayView)> &piece);
    void readTextViewsSlowly(std::span<QByteArrayView> texts, qsizetype &read);
    void writeTextSlowly(QByteArrayView text);
    quint32 readLength(bool *wide);
    void readBytes(char *into, qsizetype count);
    void writeBytes(const char *from, qsizetype count);
    void fill();
    // Before the buffer is read into: sets it aside when it holds taken rows to be kept.
    void keepTaken();
    void flush();
    // Raises the end-of-file failure before room is set aside for more than the data holds.
    void requireAvailable(quint64 count);
    [[noreturn]] void raiseDeviceError();

    QIODevice &m_device;
    Mode m_mode;
    QString m_path;
    const CodePage &m_codePage;
    qsizetype m_capacity;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_pos = 0; // next byte to read, or to write
    qsizetype m_end = 0; // end of the bytes read into the buffer
    QByteArray m_text;   // a text that did not lie whole in the buffer
    QByteArray m_texts;  // texts read together that did not all lie whole in the buffer
    bool m_keepTaken = false;
    bool m_holdsTaken = false; // the buffer holds taken rows to be kept
    std::vector<std::unique_ptr<char[]>> m_setAside;
    std::vector<std::unique_ptr<char[]>> m_spares;
};

} // namespace core
