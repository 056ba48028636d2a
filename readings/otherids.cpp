/*
 * Looks a key up by hash and bytes, and appends a record for one not yet held, which later
 * look-ups read back.
 */
#include "readings/otherids.h"

#include <QHashFunctions>

#include <cstring>

namespace readings {

qint64 OtherIds::firstOf(QByteArrayView key, qint64 entry)
{
    const Probe probe{key, static_cast<quint32>(qHash(key, 0))};
    const auto found = m_keys.find(probe);
    if (found != m_keys.end())
        return entryAt(*found);
    const auto start = static_cast<quint32>(m_bytes.size());
    const auto at = static_cast<qint32>(entry); // entries are fewer than 2^31
    m_bytes.resize(m_bytes.size() + headerSize + static_cast<size_t>(key.size()));
    char *record = m_bytes.data() + start;
    std::memcpy(record, &at, sizeof at);
    // The length takes one byte, so a key must not pass 255 bytes.
    record[sizeof at] = static_cast<char>(key.size());
    std::memcpy(record + headerSize, key.data(), static_cast<size_t>(key.size()));
    // Hash 5 and start 12 pack into 5 * 2^32 + 12.
    m_keys.insert(quint64(probe.hash) << 32 | start);
    return entry;
}

} // namespace readings
