#pragma once

#include "formats/exporters.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <span>

namespace core {
class CodePage;
} // namespace core

namespace formats {

// The formats a catalogue is exported to, by name; the first is the default.
QStringList exportFormats();
// The exporter of a format of exportFormats(); json for any other name. It writes `columns` in
// their order, every column when empty.
std::unique_ptr<Exporter> makeExporter(const QString &format, const core::CodePage &codePage,
                                       const CsvForm &csv = {}, std::span<const int> columns = {});

} // namespace formats
