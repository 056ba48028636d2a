#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/rowcontent.h"
#include "core/archive.h"
#include "core/codepage.h"
#include "core/parallel.h"
#include "core/textcompare.h"
#include "formats/exporterfactory.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"

#include <QBuffer>
#include <QFileInfo>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace cli {

namespace {

// COLUMN~TEXT: the row's text of the column holds TEXT, ASCII letters compared without case as
// the sort compares them.
class Condition
{
public:
    explicit Condition(const QString &where)
    {
        const qsizetype tilde = where.indexOf(QLatin1Char('~'));
        if (tilde < 0)
            throw formats::UsageError(QStringLiteral("find: --where takes COLUMN~TEXT, such as "
                                                     "Title~night, not %1")
                                          .arg(formats::quotedText(where)));
        const std::optional<int> column = formats::columnByName(where.first(tilde));
        if (!column)
            throw formats::UsageError(QStringLiteral("find: no column %1: give a column title such "
                                                     "as Title, or an index from 0 to 7")
                                          .arg(formats::quotedText(where.first(tilde))));
        m_column = *column;
        qsizetype replaced = 0;
        m_text = core::CodePage::ansi().fromUnicode(where.sliced(tilde + 1), &replaced);
        // A character the code page cannot hold is in no text: its "?" must not match one.
        m_never = replaced != 0;
        for (char &c : m_text)
            c = static_cast<char>(core::foldByte(static_cast<unsigned char>(c)));
    }

    unsigned column() const { return static_cast<unsigned>(m_column); }

    bool holds(const formats::RowTexts &row) const
    {
        if (m_never)
            return false;
        const QByteArrayView text = row[static_cast<size_t>(m_column)];
        const qsizetype n = m_text.size();
        const auto *t = reinterpret_cast<const unsigned char *>(text.data());
        const auto *w = reinterpret_cast<const unsigned char *>(m_text.constData());
        for (qsizetype i = 0; i + n <= text.size(); ++i) {
            qsizetype j = 0;
            while (j < n && core::foldByte(t[i + j]) == w[j])
                ++j;
            if (j == n)
                return true;
        }
        return false;
    }

private:
    int m_column = 0;
    QByteArray m_text; // folded
    bool m_never = false;
};

} // namespace

int findCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("find"),
                     QStringLiteral("--where COLUMN~TEXT... [--format FORMAT | -o OUT] FILE"),
                     QStringLiteral("Writes the rows of the catalogue FILE (\"-\": standard input) "
                                    "whose column\nholds TEXT, ASCII letters compared without "
                                    "case as the sort compares them,\nto standard output as "
                                    "export writes them, or as a catalogue to OUT."));
    line.addOption({QStringLiteral("where"),
                    QStringLiteral("COLUMN~TEXT: a column title (such as Title) or index\n(0 to "
                                   "7), \"~\" and the text; every --where must hold."),
                    QStringLiteral("COND")});
    line.addOption({QStringLiteral("format"), QStringLiteral("json (default), csv, tsv or html."),
                    QStringLiteral("FORMAT")});
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QStringList wheres = line.values(QStringLiteral("where"));
    if (wheres.isEmpty())
        throw formats::UsageError(QStringLiteral("find: give at least one --where COLUMN~TEXT"));
    std::vector<Condition> conditions;
    for (const QString &where : wheres)
        conditions.emplace_back(where);
    const bool toCatalogue = line.isSet(QStringLiteral("output"));
    if (toCatalogue && line.isSet(QStringLiteral("format")))
        throw formats::UsageError(QStringLiteral("find: give --format or -o, not both"));
    const QString format = line.choice(QStringLiteral("format"), formats::exportFormats());
    const QString path = line.positional(1).first();

    // Only the texts looked at are cut at a zero byte, and the rest of a row found.
    unsigned looked = 0;
    for (const Condition &condition : conditions)
        looked |= 1u << condition.column();
    const auto holds = [&](const formats::RowTexts &row) {
        for (const Condition &condition : conditions) {
            if (!condition.holds(row))
                return false;
        }
        return true;
    };
    // Two readings, holding no row: the first counts the rows found and sees that the whole
    // file reads, so that nothing is written before it has, noting which rows they are and
    // where a file's rows stand; the second writes them.
    readings::CatalogueInput input(path);
    qint32 rows = 0;
    // A bit a row for the ranged second reading, while the bits stay small beside the rest of
    // find's room; past that many rows the one reading writes them, as for a stream.
    constexpr qint64 rangedRowLimit = qint64(1) << 27;
    // A range's bits fill whole words of their own, so that threads can set them side by side.
    static_assert(RowOffsets::stride % 64 == 0);
    std::vector<quint64> found;
    std::atomic<qint64> hits{0};
    RowOffsets offsets;
    qint64 read = 0;
    {
        readings::RowReader reader(input);
        rows = reader.count();
        found.resize(size_t((std::min(reader.plausibleCount(), rangedRowLimit) + 63) / 64));
        const auto setBits = [&](qint64 first, qint64 count, const auto &hit) {
            qint64 here = 0;
            for (qint64 r = first; r < first + count; r += 64) {
                quint64 word = 0;
                for (qint64 i = 0, n = std::min<qint64>(64, first + count - r); i < n; ++i) {
                    const bool h = hit();
                    word |= quint64(h) << i;
                    here += h ? 1 : 0;
                }
                if (r < rangedRowLimit)
                    found[size_t(r / 64)] |= word;
            }
            hits += here;
        };
        RowsWork work;
        work.columns = looked;
        work.threads = core::workerThreads();
        work.room = [&] {
            const qint64 room = qint64(found.size()) * 64;
            return room >= rangedRowLimit ? std::numeric_limits<qint64>::max() : room;
        };
        work.grow = [&](qint64 most) {
            found.resize(size_t(
                (std::min(std::max(most, 2 * qint64(found.size()) * 64), rangedRowLimit) + 63) /
                64));
        };
        work.row = [&](qint64 r, const formats::RowTexts &row) {
            const bool hit = holds(row);
            if (r < rangedRowLimit)
                found[size_t(r / 64)] |= quint64(hit) << (r % 64);
            hits += hit ? 1 : 0;
        };
        work.range = [&](qint64 first, qint64 count, RangeRows &texts) {
            formats::RowTexts row;
            setBits(first, count, [&] {
                texts.next(row);
                return holds(row);
            });
        };
        read = readRowsInRanges(input, reader, offsets, work);
    }
    const qint64 count = hits.load();
    const bool ranged = read <= rangedRowLimit;
    const auto eachFound = [&](const auto &write) {
        input.rewind();
        readings::RowReader reader(input);
        formats::RowTexts row;
        qint64 left = count;
        if (reader.count() == rows) {
            while (left > 0 && reader.next(row, looked)) {
                if (holds(row)) {
                    readings::cutAtZeroBytes(row, readings::RowReader::everyColumn & ~looked);
                    write(row);
                    --left;
                }
            }
        }
        if (left > 0) // the file changed since
            throw formats::DataError(input.shownName(), QStringLiteral("Unexpected file format."));
    };

    if (toCatalogue) {
        readings::writeCatalogueFile(line.output(), static_cast<qint32>(count),
                                     [&](core::Archive &archive) {
                                         eachFound([&](const formats::RowTexts &row) {
                                             for (const QByteArrayView text : row)
                                                 archive.writeText(text);
                                         });
                                     });
        return formats::exitSuccess;
    }
    formats::Output out;
    const std::unique_ptr<formats::Exporter> exporter =
        formats::makeExporter(format, core::CodePage::ansi());
    exporter->begin(path == QLatin1String("-") ? input.shownName() : QFileInfo(path).fileName(),
                    count, out);
    const bool json = format == QLatin1String("json");
    if (!ranged || (!json && format != QLatin1String("csv") && format != QLatin1String("tsv") &&
                    format != QLatin1String("html"))) {
        // A format whose rows are numbered as they are written, or more rows than bits kept
        eachFound([&](const formats::RowTexts &row) { exporter->writeRow(row, out); });
        exporter->end(out);
        out.flush();
        return formats::exitSuccess;
    }
    // Rows that stand on their own are laid out a chunk at a time by a few threads, each with
    // an exporter of its own; JSON's objects with the separator their place calls for.
    const formats::JsonExporter objects(core::CodePage::ansi());
    writeChosenRows(
        input, read, offsets,
        [&](qint64 r) { return (found[size_t(r / 64)] >> (r % 64) & 1u) != 0; },
        [&](QByteArray &bytes, const RowChunk &chunk, qsizetype begin, qsizetype end) {
            QBuffer device(&bytes);
            device.open(QIODevice::WriteOnly);
            formats::Output part(device, QString());
            if (json) {
                for (qsizetype i = begin; i < end; ++i) {
                    part.write(chunk.chosenIndex(i) == 0 ? "\n" : ",\n");
                    objects.writeObject(chunk.row(i), part);
                }
            } else {
                const std::unique_ptr<formats::Exporter> own =
                    formats::makeExporter(format, core::CodePage::ansi());
                for (qsizetype i = begin; i < end; ++i)
                    own->writeRow(chunk.row(i), part);
            }
            part.flush();
        },
        [&](const QByteArray &bytes) { out.write(bytes); });
    // The rows went past the exporter, which would end as if there were none.
    if (json && count > 0)
        out.write("\n]\n");
    else
        exporter->end(out);
    out.flush();
    return formats::exitSuccess;
}

} // namespace cli
