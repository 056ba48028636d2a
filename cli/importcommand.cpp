/*
 * Turns rows of an interchange format into a catalogue file. The command line is first folded into
 * one set of options, and combinations that make no sense are refused before the input is opened.
 * The importer then pushes its rows into a sink, which passes them straight to the archive and
 * counts them; that count goes back to the catalogue writer when the input has ended. Refusals and
 * read errors leave as exceptions, while replaced characters and content left out are only told on
 * standard error and do not change the exit code.
 */
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/codepage.h"
#include "core/fileexception.h"
#include "core/localnames.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/importers.h"
#include "formats/shown.h"
#include "formats/standardstream.h"
#include "readings/catalogueio.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// The rows go into the catalogue file as they come.
class ArchiveSink : public formats::RowSink
{
public:
    // Both arguments are kept as references, so the archive and the output's name must outlive the
    // sink.
    explicit ArchiveSink(core::Archive &archive, const QString &output)
        : m_archive(archive), m_output(output)
    {}
    void append(const std::array<QByteArrayView, 8> &texts) override
    {
        // Tested before the first text is written, so a row over the limit leaves nothing behind
        // and the count cannot overflow: with 2147483647 rows counted, the next one throws.
        if (m_count == std::numeric_limits<qint32>::max())
            failTooMany();
        for (const QByteArrayView text : texts)
            m_archive.writeText(text);
        ++m_count;
    }
    // The rows come as finished bytes and are handed on in one piece without a look inside.
    // Nothing here compares them with the count, so the caller must give the exact number of rows
    // they hold.
    void appendLaidOut(QByteArrayView rows, qint64 count) override
    {
        // Subtracting from the limit avoids the overflow that adding to the count could cause.
        // With 2147483000 rows counted, 647 more still fit and 648 throw.
        if (count > std::numeric_limits<qint32>::max() - m_count)
            failTooMany();
        m_archive.writeRaw(rows);
        // The test above bounds the value by what a qint32 still has room for, so the narrowing
        // loses nothing.
        m_count += static_cast<qint32>(count);
    }
    // Holds the total only after the import has returned; before that it is a running count.
    qint32 count() const { return m_count; }

private:
    // Names the output and not the input, because the limit is the catalogue's.
    [[noreturn]] void failTooMany() const
    {
        throw formats::DataError(m_output,
                                 QStringLiteral("more rows than a catalogue can hold (%1)")
                                     .arg(std::numeric_limits<qint32>::max()));
    }

    core::Archive &m_archive;
    // A reference, so a temporary string passed to the constructor would be left dangling.
    const QString &m_output;
    qint32 m_count = 0;
};

// The input, read as it comes; "-" reads standard input. A name is opened by its exact bytes.
std::unique_ptr<QIODevice> openInput(const QString &path)
{
    // Only the bare "-" is taken this way; a file of that name can still be reached as "./-".
    if (path == QLatin1String("-")) {
        auto in = std::make_unique<formats::StandardStream>(formats::StandardStream::Which::input);
        if (in->isGone())
            throw formats::DataError(in->errorString());
        return in;
    }
    auto file = std::make_unique<QFile>();
    // QFile would encode a name in its own way, so the descriptor is opened here from the encoded
    // bytes. O_CLOEXEC keeps it from being inherited by a program started with exec.
    const int fd = ::open(core::encodeLocalName(path).constData(), O_RDONLY | O_CLOEXEC);
    // QFile is tried only when the descriptor is valid, and AutoCloseHandle makes it the owner, so
    // the descriptor closes with the returned device.
    if (fd < 0 ||
        !file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        throw formats::DataError(
            core::shownName(path),
            QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return file;
}

// Two options that give one field different fates are not decided by their order.
void refuseConflict(const std::optional<QString> &conflict)
{
    // An empty optional means the field was accepted; otherwise the text names the options that
    // clash.
    if (conflict)
        throw formats::UsageError(
            QStringLiteral("import: %1 say different things of one field; give each field one "
                           "place")
                .arg(formats::shownText(*conflict)));
}

} // namespace

int importCommand(const QStringList &arguments)
{
    CommandLine line(
        QStringLiteral("import"),
        QStringLiteral("[--format FORMAT] [--map FIELD=COLUMN] [--drop FIELD] INPUT -o FILE"),
        QStringLiteral("Reads rows in json, csv, tsv or tellico (INPUT \"-\" is standard input) "
                       "and\nwrites them as the catalogue FILE, which is replaced "
                       "only when all went well.\n\n"
                       "  tembrolia-cli import --format tellico friends.tc -o friends.cat\n"
                       "  tembrolia-cli import --format tellico --map artist=Handle --map "
                       "Album=Title \\\n"
                       "      --map year=Date --drop medium ... music.tc -o music.cat\n"
                       "  tembrolia-cli import --format csv --map Artist=Handle --map "
                       "Song=Title \\\n"
                       "      --map Year=Date songs.csv -o songs.cat"));
    line.addOption({QStringLiteral("format"),
                    QStringLiteral("json (default), csv, tsv or tellico (a Tellico .tc\n"
                                   "file or its XML)."),
                    QStringLiteral("FORMAT")});
    line.addDelimiterOption(QStringLiteral("(found from the header line when left out)."));
    line.addOption({QStringLiteral("encoding"),
                    QStringLiteral("csv and tsv: the input's encoding, utf-8 (default) or\na code "
                                   "page that --codepage knows, such as windows-1250."),
                    QStringLiteral("NAME")});
    line.addOption({QStringLiteral("spreadsheet"),
                    QStringLiteral("csv: take off the apostrophe that export --spreadsheet\nputs "
                                   "in front of a text a spreadsheet could take for a\nformula.")});
    line.addOption({QStringLiteral("map"),
                    QStringLiteral("The input's field FIELD (a header title, a JSON\n"
                                   "key, a Tellico field's name or title, case aside)\n"
                                   "goes into COLUMN (a title or 0 to 7). Repeatable."),
                    QStringLiteral("FIELD=COLUMN")});
    line.addOption({QStringLiteral("drop"),
                    QStringLiteral("The input's field FIELD is left out. Repeatable."),
                    QStringLiteral("FIELD")});
    line.addOutputOption(QStringLiteral("FILE"));
    // A false result means that nothing is left to do, and that counts as success.
    if (!line.parse(arguments))
        return formats::exitSuccess;
    formats::ImportOptions options;
    options.format = line.choice(QStringLiteral("format"), formats::importFormats());
    const bool csv = options.format == QLatin1String("csv");
    const bool json = options.format == QLatin1String("json");
    const bool tellico = options.format == QLatin1String("tellico");
    // An option that does not suit the format is refused, not ignored, so tsv with --delimiter
    // stops here as well.
    if (line.isSet(QStringLiteral("delimiter")) && !csv)
        throw formats::UsageError(QStringLiteral("import: --delimiter is for csv only"));
    if (line.isSet(QStringLiteral("spreadsheet")) && !csv)
        throw formats::UsageError(QStringLiteral("import: --spreadsheet is for csv only"));
    // json and tellico are refused separately because the reasons differ; csv and tsv pass both
    // tests.
    if (line.isSet(QStringLiteral("encoding")) && json)
        throw formats::UsageError(
            QStringLiteral("import: --encoding is for csv and tsv; json is UTF-8"));
    if (line.isSet(QStringLiteral("encoding")) && tellico)
        throw formats::UsageError(
            QStringLiteral("import: --encoding is for csv and tsv; Tellico's XML names its own"));
    options.delimiter = line.delimiter(0);
    options.spreadsheet = line.isSet(QStringLiteral("spreadsheet"));
    if (line.isSet(QStringLiteral("encoding")))
        options.encoding = line.encoding(QStringLiteral("encoding"));
    for (const QString &map : line.values(QStringLiteral("map"))) {
        // A column title holds no "=", a field's title may.
        const qsizetype equals = map.lastIndexOf(QLatin1Char('='));
        // Above 0 rules out a missing "=" (-1) as well as an empty field (0, as in "=Title").
        // "A=B=Title" gives 3, hence the field "A=B" and the column "Title". An unknown column
        // also ends as nullopt, so one message serves all three cases.
        const std::optional<int> column =
            equals > 0 ? formats::columnByName(map.sliced(equals + 1)) : std::nullopt;
        if (!column)
            throw formats::UsageError(
                QStringLiteral("import: --map %1: give FIELD=COLUMN, COLUMN a title or 0 to 7")
                    .arg(map));
        // The column is known to be set by now. The option goes along as it was typed, for the
        // wording of a conflict.
        refuseConflict(
            options.fields.map(map.first(equals), *column, QStringLiteral("--map ") + map));
    }
    // All maps are in place before the first drop, so a field given to both is refused here
    // whichever option came first.
    for (const QString &drop : line.values(QStringLiteral("drop")))
        refuseConflict(options.fields.drop(drop, QStringLiteral("--drop ") + drop));
    const QString input = line.positional(1).first();
    const QString output = line.output();

    const core::CodePage &codePage = core::CodePage::ansi();
    // Opened before the catalogue writer is called, so an input that cannot be opened fails before
    // any output is begun.
    const std::unique_ptr<QIODevice> in = openInput(input);
    qsizetype replaced = 0;
    formats::ImportSkipped skipped;
    // The number of rows is unknown until the input ends, so the function returns it instead of
    // giving it in advance. An exception from the import passes through the writer, and the
    // reports below are then not reached.
    readings::writeCatalogueFile(output, [&](core::Archive &archive) {
        ArchiveSink sink(archive, output);
        replaced = formats::importRows(*in, input, options, codePage, sink, &skipped);
        return sink.count();
    });
    if (const QString left = skipped.said(); !left.isEmpty()) {
        std::fprintf(stderr, "tembrolia-cli: %s: left out %s, which a catalogue does not keep\n",
                     qUtf8Printable(formats::shownText(input)), qUtf8Printable(left));
    }
    // A warning only: the catalogue is already written, with "?" in place of those characters.
    if (replaced > 0) {
        std::fprintf(stderr,
                     "tembrolia-cli: %s: warning: %lld characters that %s cannot hold "
                     "were written as \"?\"\n",
                     qUtf8Printable(formats::shownText(input)), static_cast<long long>(replaced),
                     codePage.name().constData());
    }
    return formats::exitSuccess;
}

} // namespace cli
