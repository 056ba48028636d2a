/*
 * Collects bytes in a buffer that reaches the device in large pieces, and fills a table that turns
 * code page bytes into UTF-8. Format escapes are set after construction, overwriting what the code
 * page gave. A writer must end with flush(), the step that reports a failed write.
 */
#include "cli/output.h"

#include "cli/failures.h"
#include "platform/codepage.h"

#include <cstdio>
#include <cstring>

namespace cli {

Output::Output() : m_device(&m_stdout), m_name(QStringLiteral("standard output"))
{
    m_stdout.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    m_buffer.reserve(2 * flushSize);
}

Output::Output(QIODevice &device, QString name) : m_device(&device), m_name(std::move(name))
{
    m_buffer.reserve(2 * flushSize);
}

Output::~Output()
{
    if (!m_buffer.isEmpty())
        m_device->write(m_buffer);
}

void Output::flush()
{
    if (m_buffer.isEmpty())
        return;
    const qint64 size = m_buffer.size();
    const qint64 written = m_device->write(m_buffer);
    // Emptied before the check, so that after a failure the destructor does not send the same
    // bytes again.
    m_buffer.resize(0); // keeps its room for the next pieces
    if (written != size)
        throw DataError(m_name, QStringLiteral("cannot write: %1").arg(m_device->errorString()));
}

ByteTable::ByteTable(const platform::CodePage &codePage)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QByteArray utf8 = codePage.toUnicode(QByteArrayView(&byte, 1)).toUtf8();
        escape(byte, utf8);
    }
}

void ByteTable::escape(char byte, QByteArrayView replacement)
{
    // Without the cast, bytes from 0x80 up would index below zero where char is signed.
    Entry &entry = m_entries[static_cast<unsigned char>(byte)];
    Q_ASSERT(replacement.size() <= qsizetype(entry.bytes.size()));
    entry.size = replacement.size();
    std::memcpy(entry.bytes.data(), replacement.data(), static_cast<size_t>(entry.size));
}

} // namespace cli
