/*
 * Makes the exporter that a format's name asks for and narrows it to the caller's columns before
 * handing it over, so that it is ready for begin(). The CSV form reaches only the CSV exporter;
 * the other formats ignore it.
 */
#include "formats/exporterfactory.h"

#include "formats/tellicoexporter.h"

namespace formats {

QStringList exportFormats()
{
    return {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv"),
            QStringLiteral("html"), QStringLiteral("tellico")};
}

namespace {

std::unique_ptr<Exporter> exporterOf(const QString &format, const core::CodePage &codePage,
                                     const CsvForm &csv)
{
    if (format == QLatin1String("csv"))
        return std::make_unique<CsvExporter>(codePage, csv);
    if (format == QLatin1String("tsv"))
        return std::make_unique<TsvExporter>(codePage);
    if (format == QLatin1String("html"))
        return std::make_unique<HtmlExporter>(codePage);
    if (format == QLatin1String("tellico"))
        return std::make_unique<TellicoExporter>(codePage);
    return std::make_unique<JsonExporter>(codePage);
}

} // namespace

std::unique_ptr<Exporter> makeExporter(const QString &format, const core::CodePage &codePage,
                                       const CsvForm &csv, std::span<const int> columns)
{
    std::unique_ptr<Exporter> exporter = exporterOf(format, codePage, csv);
    // Exporter::setColumns() asserts a list that is not empty, so no list means no call and the
    // default of every column stays.
    if (!columns.empty())
        exporter->setColumns(columns);
    return exporter;
}

} // namespace formats
