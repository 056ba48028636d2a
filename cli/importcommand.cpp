#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/failures.h"
#include "cli/importers.h"
#include "cli/standardstream.h"
#include "core/codepage.h"
#include "core/localnames.h"
#include "core/rowmodel.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// The whole input; "-" reads standard input. A name is opened by its exact bytes.
QByteArray readInput(const QString &path)
{
    if (path == QLatin1String("-")) {
        StandardStream in(StandardStream::Which::input);
        QByteArray bytes = in.readAll();
        if (in.isGone())
            throw DataError(in.errorString());
        if (in.hasFailed())
            throw DataError(path, QStringLiteral("cannot read: %1").arg(in.errorString()));
        return bytes;
    }
    QFile file;
    const int fd = ::open(core::encodeLocalName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw DataError(
            core::shownName(path),
            QStringLiteral("cannot open: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DataError(path, QStringLiteral("cannot read: %1").arg(file.errorString()));
    return bytes;
}

} // namespace

int importCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("import"), QStringLiteral("[--format FORMAT] INPUT -o FILE"),
                     QStringLiteral("Reads rows in json or csv (UTF-8; INPUT \"-\" is standard "
                                    "input) and writes\nthem as the catalogue FILE, which is "
                                    "replaced only when all went well."));
    line.addOption({QStringLiteral("format"), QStringLiteral("json (default) or csv."),
                    QStringLiteral("FORMAT")});
    line.addOutputOption(QStringLiteral("FILE"));
    if (!line.parse(arguments))
        return exitSuccess;
    const QString format = line.choice(QStringLiteral("format"), importFormats());
    const QString input = line.positional(1).first();
    const QString output = line.output();

    const core::CodePage &codePage = core::CodePage::ansi();
    core::RowModel rows;
    RowEncoder encoder(rows, codePage);
    makeImporter(format)->read(readInput(input), input, encoder);
    writeCatalogueFile(output, rows);
    if (encoder.replaced() > 0) {
        std::fprintf(stderr,
                     "tembrolia-cli: %s: warning: %lld characters that %s cannot hold "
                     "were written as \"?\"\n",
                     qUtf8Printable(input), static_cast<long long>(encoder.replaced()),
                     codePage.name().constData());
    }
    return exitSuccess;
}

} // namespace cli
