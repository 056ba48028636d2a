#pragma once

#include "formats/importers.h"

#include <QtGlobal>

#include <vector>

class QIODevice;

namespace core {
class CodePage;
}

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
// The same in two steps: the header line (after a byte order mark), which leaves `input` at
// the first record, then the records of `input` to its end, with the header's fields.
// `rowsBefore` counts the records before them, for messages.
struct DelimitedHeader
{
    char separator = ',';
    std::vector<int> columns; // of each field, or FieldMap::dropped
};
DelimitedHeader readDelimitedHeader(ImportInput &input, const DelimitedDialect &dialect,
                                    TextEncoder &encoder);
void readDelimitedRows(ImportInput &input, const DelimitedDialect &dialect,
                       const DelimitedHeader &header, qint64 rowsBefore, TextEncoder &encoder,
                       RowSink &rows);

// Tellico's XML, bare or in its zip file (`device` is the input's own device: a seekable one is
// read again from its start for the zip's directory).
ImportSkipped readTellico(ImportInput &input, QIODevice &device, const FieldMap &fields,
                          TextEncoder &encoder, RowSink &rows);

// `fields` takes keys of other names. `from` says where in the document the input's bytes begin
// (a chunk of a longer input does not begin at its start), and `more` that the document goes on
// after them.
struct JsonPart
{
    enum class From
    {
        start,
        insideList,    // after a comma between two rows
        afterDocument, // after the closing bracket
    };
    From from = From::start;
    qint64 rowsBefore = 0;
    bool more = false;
};
void readJson(ImportInput &input, const FieldMap &fields, TextEncoder &encoder, RowSink &rows,
              const JsonPart &part = {});

// CSV, TSV and JSON read on several threads: `input` is cut where records end, the chunks are
// parsed and encoded at once, and their rows handed to `rows` in order. What the rows and the
// messages are does not depend on the cuts: they are those of the readers above. Returns how
// many characters the code page could not hold.
qsizetype readInChunks(ImportInput &input, const ImportOptions &options,
                       const core::CodePage &codePage, RowSink &rows);

} // namespace formats
