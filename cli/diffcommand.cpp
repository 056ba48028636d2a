#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/rowcontent.h"
#include "core/codepage.h"
#include "core/parallel.h"
#include "core/rowmodel.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"

#include <QBuffer>

#include <array>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace cli {

namespace {

// Exit codes as diff(1) has them.
enum DiffExit
{
    diffSame = 0,
    diffDiffers = 1,
    diffTrouble = 2,
};

struct Difference
{
    std::vector<char> onlyInFirst; // a flag a row
    std::vector<char> onlyInSecond;
    qint64 firstCount = 0;
    qint64 secondCount = 0;
};

// Rows of each catalogue with no equal row in the other; repeated equal rows count as often as
// they stand, the first ones standing for those of the other catalogue.
// `groups` has room for the groups of the first catalogue's rows. Group.first: how often the
// group stands in the first catalogue; Group.second: how many of those the second matches.
Difference compare(ContentGroups &groups, std::span<const ContentHash> firstHashes,
                   std::span<const ContentHash> secondHashes)
{
    groups.setRows(firstHashes, secondHashes);
    // A slot index takes 32 bits: the table has at most 2^32 slots.
    std::vector<quint32> places(firstHashes.size());
    Difference difference;
    difference.onlyInFirst.resize(firstHashes.size());
    difference.onlyInSecond.resize(secondHashes.size());
    std::vector<std::array<qint64, 2>> counts(groups.parts());
    core::runInParallel(groups.parts(), [&](size_t part) {
        bool isNew = false;
        groups.forEachRow(0, part, [&](int r) {
            places[size_t(r)] = static_cast<quint32>(groups.findOrAdd(0, r, &isNew));
            ++groups.at(places[size_t(r)]).first;
        });
        groups.forEachRow(1, part, [&](int r) {
            ContentGroups::Group *group = groups.find(1, r);
            if (group && group->second < group->first) {
                ++group->second;
            } else {
                difference.onlyInSecond[size_t(r)] = 1;
                ++counts[part][1];
            }
        });
        // The first rows of a group are the ones matched.
        groups.forEachRow(0, part, [&](int r) {
            ContentGroups::Group &group = groups.at(places[size_t(r)]);
            if (group.second > 0) {
                --group.second;
            } else {
                difference.onlyInFirst[size_t(r)] = 1;
                ++counts[part][0];
            }
        });
    });
    for (const std::array<qint64, 2> &count : counts) {
        difference.firstCount += count[0];
        difference.secondCount += count[1];
    }
    return difference;
}

} // namespace

int diffCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("diff"), QStringLiteral("[--format FORMAT] FIRST SECOND"),
                     QStringLiteral("Compares two catalogues by the seven columns other than the "
                                    "ID, since each\ncatalogue numbers its own entries. A row of "
                                    "FIRST with no equal row in SECOND\nis printed as \"<\", a "
                                    "tab and the row as export --format tsv writes it; a\nrow of "
                                    "SECOND with none in FIRST as \">\" the same way. Repeated "
                                    "equal rows\ncount as many times as they stand. Exit code 0 "
                                    "when none differ, 1 when\nsome do, 2 on trouble."));
    line.addOption({QStringLiteral("format"),
                    QStringLiteral("text (default) or json: {\"only_in_first\": [...],\n"
                                   "\"only_in_second\": [...]} with export's objects."),
                    QStringLiteral("FORMAT")});
    try {
        if (!line.parse(arguments))
            return formats::exitSuccess;
        const QString format =
            line.choice(QStringLiteral("format"), {QStringLiteral("text"), QStringLiteral("json")});
        const QStringList paths = line.catalogues(2);

        // The texts are not held: a hash a row, then the files are read again for the rows
        // printed.
        std::array<std::unique_ptr<readings::CatalogueInput>, 2> inputs;
        std::array<ContentHashes, 2> hashes;
        std::array<RowOffsets, 2> offsets;
        // The table for the first catalogue's rows is made while both are read.
        std::optional<ContentGroups> groups;
        qint64 room = -1;
        std::promise<qint64> firstRows;
        bool told = false;
        const auto tell = [&](qint64 rows) {
            told = true;
            firstRows.set_value(rows);
        };
        core::runInParallel(3, [&](size_t part) {
            if (part == 2) {
                room = firstRows.get_future().get();
                if (room >= 0)
                    groups.emplace(qsizetype(room));
                return;
            }
            try {
                inputs[part] =
                    std::make_unique<readings::CatalogueInput>(paths.at(qsizetype(part)));
                hashes[part] = readContentHashes(*inputs[part], nullptr, &offsets[part],
                                                 part == 0 ? tell : std::function<void(qint64)>());
            } catch (...) {
                if (part == 0 && !told)
                    tell(-1);
                throw;
            }
        });
        // A stream cannot tell, nor a file that grew.
        if (room < qint64(hashes[0].size()))
            groups.emplace(qsizetype(hashes[0].size()));
        Difference difference = compare(*groups, hashes[0], hashes[1]);
        hashes = {};

        formats::Output out;
        // Each side's rows printed, laid out a chunk at a time by a few threads;
        // `writeOne(row, i, part)` writes the i-th.
        const auto printed = [&](size_t side, const auto &writeOne) {
            const std::vector<char> &only =
                side == 0 ? difference.onlyInFirst : difference.onlyInSecond;
            writeChosenRows(
                *inputs[side], qint64(only.size()), offsets[side],
                [&](qint64 r) { return only[size_t(r)] != 0; },
                [&](QByteArray &bytes, const RowChunk &chunk, qsizetype begin, qsizetype end) {
                    QBuffer device(&bytes);
                    device.open(QIODevice::WriteOnly);
                    formats::Output part(device, QString());
                    for (qsizetype i = begin; i < end; ++i)
                        writeOne(chunk.row(i), chunk.chosenIndex(i), part);
                    part.flush();
                },
                [&](const QByteArray &bytes) { out.write(bytes); });
        };
        if (format == QLatin1String("json")) {
            const formats::JsonExporter json(core::CodePage::ansi());
            const auto list = [&](const char *key, size_t side, qint64 count) {
                out.write(key);
                out.write(count == 0 ? "[" : "[\n");
                printed(side, [&](const formats::RowTexts &row, qint64 i, formats::Output &part) {
                    if (i != 0)
                        part.write(",\n");
                    json.writeObject(row, part);
                });
                out.write(count == 0 ? "]" : "\n]");
            };
            list("{\"only_in_first\": ", 0, difference.firstCount);
            list(",\n\"only_in_second\": ", 1, difference.secondCount);
            out.write("}\n");
        } else {
            const formats::TsvExporter tsv(core::CodePage::ansi(),
                                           formats::TsvExporter::Reader::terminal);
            const auto lines = [&](const char *mark, size_t side) {
                printed(side, [&](const formats::RowTexts &row, qint64, formats::Output &part) {
                    part.write(mark);
                    tsv.writeLine(row, part);
                });
            };
            lines("<\t", 0);
            lines(">\t", 1);
        }
        out.flush();
        return difference.firstCount == 0 && difference.secondCount == 0 ? diffSame : diffDiffers;
    } catch (const formats::DataError &e) {
        throw formats::DataError(e, diffTrouble);
    } catch (const std::bad_alloc &) {
        throw formats::DataError(QStringLiteral("diff"), QStringLiteral("out of memory"),
                                 diffTrouble);
    }
}

} // namespace cli
