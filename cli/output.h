#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <array>

namespace platform {
class CodePage;
}

namespace cli {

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

    void write(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= flushSize)
            flush();
    }
    void write(char byte) { m_buffer.append(byte); }
    // Raw access for writers that append many small pieces; flushed by the next write().
    QByteArray &buffer() { return m_buffer; }
    void flush();

private:
    static constexpr qsizetype flushSize = 256 * 1024;

    QFile m_stdout;
    QIODevice *m_device;
    QString m_name;
    QByteArray m_buffer;
};

// What each byte of a catalogue text becomes in UTF-8 output: the character the code page gives
// it, or an escape of the output format.
class ByteTable
{
public:
    explicit ByteTable(const platform::CodePage &codePage);

    // `byte` is written as `replacement` (at most eight bytes) instead.
    void escape(char byte, QByteArrayView replacement);

    void append(QByteArray &out, QByteArrayView text) const
    {
        for (const char byte : text) {
            const Entry &entry = m_entries[static_cast<unsigned char>(byte)];
            out.append(entry.bytes.data(), entry.size);
        }
    }

private:
    struct Entry
    {
        std::array<char, 8> bytes{};
        qsizetype size = 0;
    };
    std::array<Entry, 256> m_entries;
};

} // namespace cli
