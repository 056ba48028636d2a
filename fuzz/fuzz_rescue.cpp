// Feeds arbitrary bytes, as a file, to rescue's readings and holds the rows they write to those
// the window's load step leaves of the same bytes, whether that load completes or stops.

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/fileexception.h"
#include "core/rowmodel.h"
#include "formats/failures.h"
#include "fuzzsupport.h"
#include "readings/catalogueio.h"
#include "readings/readablerows.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// Aborting, not returning, is what makes a mismatch count: libFuzzer takes the abort signal as a
// crash and saves the input that led to it.
void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "rescue against the load step: %s\n", what);
    std::abort();
}

// The rows the load step leaves, also when it stops.
void load(QByteArray bytes, core::RowModel &rows)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    core::Archive archive(device, core::Archive::Mode::load, QStringLiteral("fuzz.cat"));
    qint32 nextNumber = 0;
    // Both exceptions are swallowed on purpose: the rows appended before the stop stay in `rows`
    // and are what rescue is held to. Any other exception escapes and ends the run.
    try {
        loadCatalogue(archive, rows, nextNumber);
    } catch (const core::ArchiveException &) {
    } catch (const core::FileException &) {
    }
}

// The count goes before the rows, so that the result can be compared byte for byte with what
// fuzz::storedBytes gives for the loaded rows.
QByteArray rescued(const readings::ReadableRows &found)
{
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    core::Archive archive(device, core::Archive::Mode::store, QStringLiteral("fuzz.cat"));
    archive.writeInt32(static_cast<qint32>(found.keptRows()));
    found.writeRows(archive);
    archive.Close();
    return data;
}

// rescue reads a file by its name, twice: each input is written there first.
const QString &inputPath()
{
    // The process id keeps fuzzers running side by side from overwriting each other's input.
    static const QString path =
        QDir::temp().filePath(QStringLiteral("fuzz-rescue-%1.cat").arg(getpid()));
    return path;
}

bool holdsAnyText(const core::RowModel &rows)
{
    for (int r = 0; r < rows.count(); ++r) {
        for (int c = 0; c < core::RowModel::cellCount; ++c) {
            if (!rows.cellText(r, c).isEmpty())
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::pinCodePage();
    std::atexit([] { QFile::remove(inputPath()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString &path = inputPath();
    {
        // The block closes the file, which flushes it, before CatalogueInput opens it by name;
        // Truncate drops the tail of a longer earlier input.
        QFile file(path);
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.write(bytes) == bytes.size(),
                "cannot write the input's file");
    }
    core::RowModel rows;
    load(bytes, rows);
    try {
        readings::CatalogueInput input(path);
        // An empty file ends here, so what the load step made of it is not compared.
        if (input.isEmptyFile())
            return 0;
        const readings::ReadableRows found(input);
        require(found.keptRows() == rows.count(), "not as many rows as the load step leaves");
        // With equal counts, rows may still exist when nothing was found to hold anything: three
        // blank rows pass, but one non-empty cell among them fails.
        if (found.holdsAnything())
            require(rescued(found) == fuzz::storedBytes(rows),
                    "other rows than the load step leaves");
        else
            require(!holdsAnyText(rows), "nothing rescued of rows that hold texts");
    } catch (const formats::DataError &e) {
        // Printed first because require() does not come back.
        std::fprintf(stderr, "%s\n", qPrintable(e.line()));
        require(false, "a file that does not change fails to read again");
    }
    return 0;
}
