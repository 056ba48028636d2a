// Feeds arbitrary bytes to the companion's JSON and CSV import (the first byte picks the format),
// then exports what it imported in the same format and imports that again: the rows must come
// back unchanged, and exporting them again must give the same bytes. A malformed input is the
// importer's answer (DataError); anything else that escapes is a finding. Only the importers'
// public entry points are used, so a new parser behind them needs no change here.

#include "core/codepage.h"
#include "core/rowmodel.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "formats/importers.h"
#include "formats/output.h"
#include "fuzzsupport.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "import round trip: %s\n", what);
    std::abort();
}

// The rows `input` imports to; false when the importer refuses it.
bool import(const QString &format, const QByteArray &input, core::RowModel &rows)
{
    formats::RowModelSink sink(rows);
    formats::ImportOptions options;
    options.format = format;
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        formats::importRows(device, QStringLiteral("fuzz"), options, core::CodePage::ansi(), sink);
        return true;
    } catch (const formats::DataError &) {
        return false;
    }
}

QByteArray exported(const QString &format, const core::RowModel &rows)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    {
        formats::Output out(device, QStringLiteral("fuzz"));
        formats::makeExporter(format, core::CodePage::ansi())
            ->write(rows, QStringLiteral("fuzz"), out);
        out.flush();
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::pinCodePage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString formats[] = {QStringLiteral("json"), QStringLiteral("csv"),
                               QStringLiteral("tsv")};
    const QString format = formats[data[0] % 3];
    const QByteArray input(reinterpret_cast<const char *>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    core::RowModel rows;
    if (!import(format, input, rows))
        return 0;
    const QByteArray first = exported(format, rows);
    core::RowModel again;
    require(import(format, first, again), "the exported rows do not import");
    require(fuzz::sameRows(rows, again), "the exported rows import to other rows");
    require(exported(format, again) == first, "exporting is not repeatable");
    return 0;
}
