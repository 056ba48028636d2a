#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/failures.h"
#include "cli/importers.h"
#include "core/codepage.h"

#include <QFile>

#include <cstdio>

#include <unistd.h>

namespace cli {

namespace {

// The rows go into the catalogue file as they come.
class FileSink : public RowSink
{
public:
    explicit FileSink(CatalogueFileWriter &file) : m_file(file) {}
    void append(const std::array<QByteArrayView, 8> &texts) override { m_file.append(texts); }

private:
    CatalogueFileWriter &m_file;
};

// The input; "-" reads standard input.
void openInput(QFile &file, const QString &path)
{
    bool opened = false;
    if (path == QLatin1String("-")) {
        opened = file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    if (!opened)
        throw DataError(path, QStringLiteral("cannot open: %1").arg(file.errorString()));
}

} // namespace

int importCommand(const QStringList &arguments)
{
    CommandLine line(
        QStringLiteral("import"), QStringLiteral("[--format FORMAT] INPUT -o FILE"),
        QStringLiteral("Reads rows in json, csv or tsv (INPUT \"-\" is standard input) "
                       "and writes\nthem as the catalogue FILE, which is replaced "
                       "only when all went well."));
    line.addOption({QStringLiteral("format"), QStringLiteral("json (default), csv or tsv."),
                    QStringLiteral("FORMAT")});
    line.addDelimiterOption(QStringLiteral("(found from the header line when left out)."));
    line.addOption({QStringLiteral("encoding"),
                    QStringLiteral("csv and tsv: the input's encoding, utf-8 (default) or\na code "
                                   "page that --codepage knows, such as windows-1250."),
                    QStringLiteral("NAME")});
    line.addOption({QStringLiteral("spreadsheet"),
                    QStringLiteral("csv: take off the apostrophe that export --spreadsheet\nputs "
                                   "in front of a text a spreadsheet could take for a\nformula.")});
    line.addOutputOption(QStringLiteral("FILE"));
    if (!line.parse(arguments))
        return exitSuccess;
    ImportOptions options;
    options.format = line.choice(QStringLiteral("format"), importFormats());
    const bool csv = options.format == QLatin1String("csv");
    const bool json = options.format == QLatin1String("json");
    if (line.isSet(QStringLiteral("delimiter")) && !csv)
        throw UsageError(QStringLiteral("import: --delimiter is for csv only"));
    if (line.isSet(QStringLiteral("spreadsheet")) && !csv)
        throw UsageError(QStringLiteral("import: --spreadsheet is for csv only"));
    if (line.isSet(QStringLiteral("encoding")) && json)
        throw UsageError(QStringLiteral("import: --encoding is for csv and tsv; json is UTF-8"));
    options.delimiter = line.delimiter(0);
    options.spreadsheet = line.isSet(QStringLiteral("spreadsheet"));
    if (line.isSet(QStringLiteral("encoding")))
        options.encoding = line.encoding(QStringLiteral("encoding"));
    const QString input = line.positional(1).first();
    const QString output = line.output();

    const core::CodePage &codePage = core::CodePage::ansi();
    QFile file;
    openInput(file, input);
    CatalogueFileWriter catalogue(output);
    FileSink sink(catalogue);
    const qsizetype replaced = importRows(file, input, options, codePage, sink);
    catalogue.commit();
    if (replaced > 0) {
        std::fprintf(stderr,
                     "tembrolia-cli: %s: warning: %lld characters that %s cannot hold "
                     "were written as \"?\"\n",
                     qUtf8Printable(input), static_cast<long long>(replaced),
                     codePage.name().constData());
    }
    return exitSuccess;
}

} // namespace cli
