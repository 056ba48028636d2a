// Feeds arbitrary bytes to the companion's JSON, CSV, TSV and Tellico import (the first byte picks
// the format), then exports what it imported in the same format and imports that again: the rows
// must come back unchanged, and exporting them again must give the same bytes. Tellico's XML
// cannot carry the control characters other than tab and line breaks: those come back as "?". A
// malformed input is the importer's answer (DataError); anything else that escapes is a finding.
// Only the importers' public entry points are used, so a new parser behind them needs no change
// here.

#include "core/codepage.h"
#include "core/rowmodel.h"
#include "formats/exporterfactory.h"
#include "formats/failures.h"
#include "formats/importers.h"
#include "formats/output.h"
#include "fuzzsupport.h"

#include <QBuffer>
#include <QByteArray>

#include <array>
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

// The rows `input` imports to; false when the importer refuses it, saying `why`. `chunkBytes`
// as ImportOptions has it, or its own when left out.
bool import(const QString &format, const QByteArray &input, core::RowModel &rows,
            qsizetype chunkBytes = -1, QString *why = nullptr)
{
    formats::RowModelSink sink(rows);
    formats::ImportOptions options;
    options.format = format;
    if (chunkBytes >= 0)
        options.chunkBytes = chunkBytes;
    if (format == QLatin1String("tellico")) {
        // Where a music collection's fields go, so that the seeds Tellico wrote import.
        const std::pair<const char *, int> maps[] = {{"artist", 1},   {"album", 5}, {"year", 6},
                                                     {"comments", 7}, {"genre", 2}, {"track", 4}};
        for (const auto &[field, column] : maps)
            options.fields.map(QLatin1String(field), column);
        for (const char *field : {"medium", "label", "rating", "pur_date", "gift", "pur_price",
                                  "loaned", "keyword", "cdate", "mdate"})
            options.fields.drop(QLatin1String(field));
    }
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        formats::importRows(device, QStringLiteral("fuzz"), options, core::CodePage::ansi(), sink);
        return true;
    } catch (const formats::DataError &e) {
        if (why)
            *why = e.line();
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

// The rows as Tellico's XML carries them: a control character other than tab and line breaks
// becomes "?".
void carryByXml(const core::RowModel &rows, core::RowModel &carried)
{
    for (int r = 0; r < rows.count(); ++r) {
        std::array<QByteArray, core::RowModel::cellCount> texts;
        std::array<QByteArrayView, core::RowModel::cellCount> views;
        for (int c = 0; c < core::RowModel::cellCount; ++c) {
            texts[c] = rows.cellText(r, c).toByteArray();
            for (char &byte : texts[c]) {
                if (static_cast<unsigned char>(byte) < 0x20 && byte != '\t' && byte != '\n' &&
                    byte != '\r')
                    byte = '?';
            }
            views[c] = texts[c];
        }
        carried.appendRow(views);
    }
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
    const QString formats[] = {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv"),
                               QStringLiteral("tellico")};
    const QString format = formats[data[0] % 4];
    const QByteArray input(reinterpret_cast<const char *>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    core::RowModel rows;
    QString why;
    const bool imported = import(format, input, rows, -1, &why);
    if (format != QLatin1String("tellico")) {
        // Cut into chunks of a few bytes, read on several threads, or read whole on one: the
        // same rows, or the same message.
        const qsizetype chunkBytes = 1 + static_cast<unsigned char>(data[size - 1]) % 64;
        for (const qsizetype chunks : {qsizetype(0), chunkBytes}) {
            core::RowModel other;
            QString otherWhy;
            require(import(format, input, other, chunks, &otherWhy) == imported &&
                        otherWhy == why && fuzz::sameRows(other, rows),
                    "the import read in chunks differs from the one read whole");
        }
    }
    if (!imported)
        return 0;
    const QByteArray first = exported(format, rows);
    core::RowModel again;
    require(import(format, first, again), "the exported rows do not import");
    if (format == QLatin1String("tellico")) {
        core::RowModel carried;
        carryByXml(rows, carried);
        require(fuzz::sameRows(carried, again), "the exported rows import to other rows");
        core::RowModel third;
        require(import(format, exported(format, again), third) && fuzz::sameRows(again, third),
                "exporting is not repeatable");
        return 0;
    }
    require(fuzz::sameRows(rows, again), "the exported rows import to other rows");
    require(exported(format, again) == first, "exporting is not repeatable");
    return 0;
}
