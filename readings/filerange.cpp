#include "readings/filerange.h"

#include "formats/failures.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace readings {

FileRange::FileRange(int handle, qint64 begin, qint64 end, BlockDigests *digests)
    : m_handle(handle), m_begin(begin), m_end(end)
{
    // Every block was noted as the first reading passed it: one that was not is of a file
    // that grew.
    if (digests)
        m_reads.emplace(handle, *digests, false);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FileRange::readData(char *data, qint64 maxSize)
{
    const qint64 at = m_begin + pos();
    const auto want = static_cast<size_t>(std::min(maxSize, m_end - at));
    if (m_reads)
        return want == 0 ? 0 : m_reads->read(data, at, qint64(want));
    errno = 0;
    ssize_t got = 0;
    do {
        got = ::pread(m_handle, data, want, at);
    } while (got < 0 && errno == EINTR);
    return got;
}

RangeReader::RangeReader(const CatalogueInput &input) : m_input(input)
{
    m_handle = input.handle();
    m_digests = input.digests();
}

void RangeReader::checkCount(qint64 end, qint64 rows) const
{
    FileRange device(m_handle, end - 4, end, m_digests);
    try {
        core::Archive archive(device, core::Archive::Mode::load, m_input.shownName());
        if (std::max(archive.readInt32(), 0) != rows)
            raiseChanged();
    } catch (const core::ArchiveException &) {
        raiseChanged();
    } catch (const core::FileException &e) {
        if (device.changed())
            raiseChanged();
        m_input.raiseReadError(e.osError());
    }
}

void RangeReader::raiseChanged() const
{
    throw formats::DataError(m_input.shownName(), QStringLiteral("Unexpected file format."));
}

} // namespace readings
