#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/rowcontent.h"
#include "core/codepage.h"
#include "core/parallel.h"
#include "core/rowmodel.h"
#include "formats/exporters.h"
#include "formats/failures.h"

#include <new>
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
    std::vector<int> onlyInFirst;
    std::vector<int> onlyInSecond;
};

// Rows of each catalogue with no equal row in the other; repeated equal rows count as often as
// they stand, the first ones standing for those of the other catalogue.
Difference compare(const core::RowModel &first, const core::RowModel &second)
{
    std::vector<quint64> firstHashes;
    std::vector<quint64> secondHashes;
    core::runInParallel(2, [&](size_t part) {
        (part == 0 ? firstHashes : secondHashes) = contentHashes(part == 0 ? first : second);
    });
    // The groups of the first catalogue's rows. Group.first: how often the group stands in the
    // first catalogue; Group.second: how many of those the second matches.
    ContentGroups groups(first, second, first.count());
    std::vector<quint64> places(firstHashes.size());
    constexpr size_t ahead = 8;
    bool isNew = false;
    for (size_t r = 0; r < firstHashes.size(); ++r) {
        if (r + ahead < firstHashes.size())
            groups.prefetch(firstHashes[r + ahead]);
        places[r] = groups.findOrAdd(0, static_cast<int>(r), firstHashes[r], &isNew);
        ++groups.at(places[r]).first;
    }
    Difference difference;
    for (size_t r = 0; r < secondHashes.size(); ++r) {
        if (r + ahead < secondHashes.size())
            groups.prefetch(secondHashes[r + ahead]);
        ContentGroups::Group *group = groups.find(1, static_cast<int>(r), secondHashes[r]);
        if (group && group->second < group->first)
            ++group->second;
        else
            difference.onlyInSecond.push_back(static_cast<int>(r));
    }
    // The first rows of a group are the ones matched.
    for (size_t r = 0; r < places.size(); ++r) {
        if (r + ahead < places.size())
            groups.prefetchSlot(places[r + ahead]);
        ContentGroups::Group &group = groups.at(places[r]);
        if (group.second > 0)
            --group.second;
        else
            difference.onlyInFirst.push_back(static_cast<int>(r));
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
        const QStringList paths = line.positional(2);

        core::RowModel first;
        core::RowModel second;
        core::runInParallel(2, [&](size_t part) {
            readCatalogueFile(paths.at(static_cast<qsizetype>(part)), part == 0 ? first : second);
        });
        const Difference difference = compare(first, second);

        formats::Output out;
        if (format == QLatin1String("json")) {
            const formats::JsonExporter json(core::CodePage::ansi());
            const auto list = [&](const char *key, const core::RowModel &rows,
                                  const std::vector<int> &only) {
                out.write(key);
                out.write(only.empty() ? "[" : "[\n");
                writeInBatches(out, qsizetype(only.size()),
                               [&](qsizetype i, formats::Output &part) {
                                   if (i != 0)
                                       part.write(",\n");
                                   json.writeObject(formats::textsOf(rows, only[size_t(i)]), part);
                               });
                out.write(only.empty() ? "]" : "\n]");
            };
            list("{\"only_in_first\": ", first, difference.onlyInFirst);
            list(",\n\"only_in_second\": ", second, difference.onlyInSecond);
            out.write("}\n");
        } else {
            const formats::TsvExporter tsv(core::CodePage::ansi(),
                                           formats::TsvExporter::Reader::terminal);
            const auto lines = [&](const char *mark, const core::RowModel &rows,
                                   const std::vector<int> &only) {
                writeInBatches(out, qsizetype(only.size()),
                               [&](qsizetype i, formats::Output &part) {
                                   part.write(mark);
                                   tsv.writeLine(formats::textsOf(rows, only[size_t(i)]), part);
                               });
            };
            lines("<\t", first, difference.onlyInFirst);
            lines(">\t", second, difference.onlyInSecond);
        }
        out.flush();
        return difference.onlyInFirst.empty() && difference.onlyInSecond.empty() ? diffSame
                                                                                 : diffDiffers;
    } catch (const formats::DataError &e) {
        throw formats::DataError(e, diffTrouble);
    } catch (const std::bad_alloc &) {
        throw formats::DataError(QStringLiteral("diff"), QStringLiteral("out of memory"),
                                 diffTrouble);
    }
}

} // namespace cli
