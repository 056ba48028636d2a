#pragma once

namespace formats {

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
};
void readDelimited(ImportInput &input, const DelimitedDialect &dialect, TextEncoder &encoder,
                   RowSink &rows);

void readJson(ImportInput &input, TextEncoder &encoder, RowSink &rows);

} // namespace formats
