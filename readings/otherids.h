#pragma once

#include <boost/unordered/unordered_flat_set.hpp>

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

namespace readings {

// IDs that are no entry number, each with the first entry that has it. A checked catalogue
// may hold millions of them (a catalogue numbered in a form of its own): each key is kept once,
// in one block of bytes, behind its first entry and its length, and the set holds only where
// it starts.
class OtherIds
{
public:
    // The first entry that holds `key`, after noting `entry` as its first when none did.
    qint64 firstOf(QByteArrayView key, qint64 entry);

private:
    static constexpr size_t headerSize = sizeof(qint32) + 1; // the first entry, the length

    // A key looked for, with its hash.
    struct Probe
    {
        QByteArrayView key;
        quint32 hash;
    };
    // A key kept: its hash, and where its record starts in m_bytes; the set grows without
    // reading the records again.
    using Kept = quint64;

    static quint32 hashOf(Kept kept) { return static_cast<quint32>(kept >> 32); }
    qint64 entryAt(Kept kept) const
    {
        qint32 at;
        std::memcpy(&at, m_bytes.data() + static_cast<quint32>(kept), sizeof at);
        return at;
    }
    QByteArrayView keyAt(Kept kept) const
    {
        const char *record = m_bytes.data() + static_cast<quint32>(kept);
        return QByteArrayView(record + headerSize,
                              static_cast<unsigned char>(record[sizeof(qint32)]));
    }

    struct Hash
    {
        using is_transparent = void;
        static size_t mix(quint32 hash) { return size_t(hash) * 0x9E3779B97F4A7C15ull; }
        size_t operator()(const Probe &probe) const { return mix(probe.hash); }
        size_t operator()(Kept kept) const { return mix(hashOf(kept)); }
    };
    struct Equal
    {
        using is_transparent = void;
        const OtherIds *ids;
        bool operator()(const Probe &probe, Kept kept) const
        {
            return probe.hash == hashOf(kept) && probe.key == ids->keyAt(kept);
        }
        bool operator()(Kept kept, const Probe &probe) const { return (*this)(probe, kept); }
        bool operator()(Kept a, Kept b) const { return a == b; }
    };

    std::vector<char> m_bytes;
    boost::unordered_flat_set<Kept, Hash, Equal> m_keys{0, Hash{}, Equal{this}};
};

} // namespace readings
