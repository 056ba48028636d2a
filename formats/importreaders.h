#pragma once

#include "formats/importers.h"

#include <QtGlobal>

class QIODevice;

namespace formats {

class FieldMap;
class ImportInput;
class RowSink;
class TextEncoder;

// The readers behind importRows(), one a format. Each reads `input` to its end.

// CSV and TSV. `delimiter` 0 finds it from the header line (CSV only).
struct DelimitedDialect
{
    bool tsv = false;
    char delimiter = 0;
    bool spreadsheet = false;
    const FieldMap *fields = nullptr; // header titles of other names
};
void readDelimited(ImportInput &input, const DelimitedDialect &dialect, TextEncoder &encoder,
                   RowSink &rows);

// Tellico's XML, bare or in its zip file (`device` is the input's own device: a seekable one is
// read again from its start for the zip's directory).
ImportSkipped readTellico(ImportInput &input, QIODevice &device, const FieldMap &fields,
                          TextEncoder &encoder, RowSink &rows);

// `fields` takes keys of other names.
void readJson(ImportInput &input, const FieldMap &fields, TextEncoder &encoder, RowSink &rows);

} // namespace formats
