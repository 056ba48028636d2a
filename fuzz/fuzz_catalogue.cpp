// Feeds arbitrary bytes to the catalogue's load step, then stores what it loaded and checks that
// the writer gives back what it was handed. The archive's end-of-file and layout failures and
// file failures are the reader's answers; anything else that escapes is a finding.

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/entrynumber.h"
#include "core/fileexception.h"
#include "core/rowmodel.h"
#include "fuzzsupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr qint32 untouched = 0x5EED;

void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "catalogue round trip: %s\n", what);
    std::abort();
}

quint32 littleEndian(QByteArrayView bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// True when `bytes` are exactly what the writer produces for some rows: a count that is not
// negative, then every text in the shortest prefix form for its length, holding no zero byte
// (a cell ends at one) and never wide.
bool inWritersForm(QByteArrayView bytes)
{
    if (bytes.size() < 4)
        return false;
    const auto count = static_cast<qint32>(littleEndian(bytes, 0, 4));
    if (count < 0)
        return false;
    qsizetype at = 4;
    const qint64 texts = qint64(count) * core::RowModel::cellCount;
    for (qint64 t = 0; t < texts; ++t) {
        if (at >= bytes.size())
            return false;
        quint64 length = static_cast<unsigned char>(bytes[at]);
        if (length < 0xFF) {
            at += 1;
        } else {
            if (bytes.size() - at < 3)
                return false;
            length = littleEndian(bytes, at + 1, 2);
            if (length == 0xFFFF) {
                if (bytes.size() - at < 7)
                    return false;
                length = littleEndian(bytes, at + 3, 4);
                if (length < 0xFFFE)
                    return false;
                at += 7;
            } else {
                if (length < 0xFF || length > 0xFFFD)
                    return false;
                at += 3;
            }
        }
        if (quint64(bytes.size() - at) < length)
            return false;
        const auto size = static_cast<qsizetype>(length);
        if (size != 0 && std::memchr(bytes.data() + at, 0, static_cast<size_t>(size)))
            return false;
        at += size;
    }
    return at == bytes.size();
}

struct Loaded
{
    qint32 nextNumber = untouched;
    qint64 consumed = 0;
    bool complete = false;
};

Loaded load(const QByteArray &bytes, core::RowModel &rows)
{
    QByteArray data = bytes;
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    core::Archive archive(device, core::Archive::Mode::load, QStringLiteral("fuzz.cat"));
    Loaded result;
    try {
        loadCatalogue(archive, rows, result.nextNumber);
        result.complete = true;
        result.consumed = bytes.size() - archive.bytesLeft();
        archive.Close();
    } catch (const core::ArchiveException &) {
    } catch (const core::FileException &) {
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::pinCodePage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::optional<qint32> count;
    if (input.size() >= 4)
        count = static_cast<qint32>(littleEndian(input, 0, 4));

    core::RowModel rows;
    const Loaded first = load(input, rows);

    // What any load leaves: the counter follows the count as soon as it is read, and goes on
    // after the highest entry number a row read carries; no more rows than the count promised.
    qint32 expected = count ? core::nextNumberAfter(*count) : untouched;
    qint32 highest = 0;
    for (int r = 0; r < rows.count(); ++r)
        highest = std::max(highest, core::entryNumberValue(rows.cellText(r, 0)).value_or(0));
    if (rows.count() > 0 && highest >= expected)
        expected = core::nextNumberAfter(highest);
    require(first.nextNumber == expected, "next number does not follow the count and the rows");
    require(rows.count() <= std::max<qint32>(count.value_or(0), 0), "more rows than the count");
    if (!first.complete)
        return 0;
    require(rows.count() == std::max<qint32>(*count, 0), "a complete load lost rows");

    const QByteArray stored = fuzz::storedBytes(rows);
    const QByteArray consumed = input.first(static_cast<qsizetype>(first.consumed));
    if (inWritersForm(consumed))
        require(stored == consumed, "the writer's own form did not come back byte for byte");

    // Whatever form the input took, the writer's bytes load again to the same rows, all of them
    // consumed, and store again to themselves.
    core::RowModel again;
    const Loaded second = load(stored, again);
    require(second.complete, "the stored rows do not load");
    require(second.consumed == stored.size(), "the stored rows leave bytes unread");
    require(fuzz::sameRows(rows, again), "the stored rows load to other rows");
    require(fuzz::storedBytes(again) == stored, "storing is not repeatable");
    return 0;
}
