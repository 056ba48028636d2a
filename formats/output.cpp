/*
 * Output gathers bytes in a buffer and passes them on through flush() and writeOut(), which turns
 * a failed writeFully() into a DataError. ByteTable is filled from the code page first, and later
 * escape() calls replace single entries.
 */
#include "formats/output.h"

#include "core/codepage.h"
#include "formats/failures.h"

#include <cstring>

namespace formats {

Output::Output()
    : m_device(&m_stdout), m_name(QStringLiteral("standard output")),
      m_buffer(std::make_unique_for_overwrite<char[]>(bufferSize))
{}

Output::Output(QIODevice &device, QString name)
    : m_device(&device), m_name(std::move(name)),
      m_buffer(std::make_unique_for_overwrite<char[]>(bufferSize))
{}

Output::~Output()
{
    if (m_used != 0)
        m_device->write(m_buffer.get(), m_used);
}

void Output::flush()
{
    const qsizetype used = m_used;
    // Emptied before the write: if writeOut() throws, the destructor finds nothing left and does
    // not send the same bytes again.
    m_used = 0;
    writeOut(m_buffer.get(), used);
}

void Output::writeOut(const char *bytes, qsizetype size)
{
    if (writeFully(*m_device, bytes, size))
        return;
    if (m_device == &m_stdout && m_stdout.isGone())
        throw DataError(m_stdout.errorString());
    throw DataError(m_name, QStringLiteral("cannot write: %1").arg(m_device->errorString()));
}

bool writeFully(QIODevice &device, const char *bytes, qint64 size)
{
    while (size > 0) {
        const qint64 put = device.write(bytes, size);
        // Zero counts as failure too, or the loop could spin without progress.
        if (put <= 0)
            return false;
        bytes += put;
        size -= put;
    }
    return true;
}

ByteTable::ByteTable(const core::CodePage &codePage)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QByteArray utf8 = codePage.toUnicode(QByteArrayView(&byte, 1)).toUtf8();
        escape(byte, utf8);
    }
}

void ByteTable::escape(char byte, QByteArrayView replacement)
{
    Entry &entry = m_entries[static_cast<unsigned char>(byte)];
    Q_ASSERT(replacement.size() <= qsizetype(entry.bytes.size()));
    entry.size = replacement.size();
    std::memcpy(entry.bytes.data(), replacement.data(), static_cast<size_t>(entry.size));
    // Recomputed on each call, so an escape for a plain 'A' clears the flag the constructor set,
    // and append() then breaks its run there.
    entry.same = entry.size == 1 && entry.bytes[0] == byte;
}

} // namespace formats
