#pragma once

#include "formats/standardstream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace core {
class CodePage;
}

namespace formats {

// Standard output (or another device), buffered; a write that fails raises DataError.
class Output
{
public:
    Output(); // standard output
    explicit Output(QIODevice &device, QString name);
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Writes out what is buffered, quietly: call flush() to learn of a failure.
    ~Output();

    void write(const char *bytes, qsizetype size)
    {
        if (size > bufferSize - m_used) {
            flush();
            if (size > bufferSize) {
                writeOut(bytes, size);
                return;
            }
        }
        if (size != 0)
            std::memcpy(m_buffer.get() + m_used, bytes, static_cast<size_t>(size));
        m_used += size;
    }
    void write(QByteArrayView bytes) { write(bytes.data(), bytes.size()); }
    void write(char byte) { write(&byte, 1); }
    void flush();

private:
    static constexpr qsizetype bufferSize = 256 * 1024;

    void writeOut(const char *bytes, qsizetype size);

    StandardStream m_stdout{StandardStream::Which::output};
    QIODevice *m_device;
    QString m_name;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_used = 0;
};

// Writes all `size` bytes to `device`, going on after a write that takes only part of them, as
// a file's write does when the disk fills up: the next write then fails, and its errorString()
// gives the system's words for why, where a short write alone leaves "Unknown error". False
// when a write fails.
bool writeFully(QIODevice &device, const char *bytes, qint64 size);
inline bool writeFully(QIODevice &device, QByteArrayView bytes)
{
    return writeFully(device, bytes.data(), bytes.size());
}

// What each byte of a catalogue text becomes in UTF-8 output: the character the code page gives
// it, or an escape of the output format.
class ByteTable
{
public:
    explicit ByteTable(const core::CodePage &codePage);

    // `byte` is written as `replacement` (at most eight bytes) instead.
    void escape(char byte, QByteArrayView replacement);

    // Into `out`: an Output, or anything else with its write(bytes, size).
    template <class Sink> void append(Sink &out, QByteArrayView text) const
    {
        // Runs of bytes that stand for themselves go out in one piece.
        const char *run = text.data();
        const char *end = run + text.size();
        for (const char *p = run; p != end; ++p) {
            const Entry &entry = m_entries[static_cast<unsigned char>(*p)];
            if (entry.same)
                continue;
            out.write(run, p - run);
            out.write(entry.bytes.data(), entry.size);
            run = p + 1;
        }
        out.write(run, end - run);
    }

private:
    struct Entry
    {
        std::array<char, 8> bytes{};
        qsizetype size = 0;
        bool same = false; // the byte itself
    };
    std::array<Entry, 256> m_entries;
};

} // namespace formats
