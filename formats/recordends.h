#pragma once

#include "formats/importreaders.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace formats {

// Finds where records end in the bytes of a CSV, TSV or JSON import, so that the bytes can be
// cut into chunks that parse on their own. It follows only what decides where a record ends
// (quotes, and in JSON the brackets), far faster than parsing. As long as the input is well
// formed it agrees with the readers; where it sees that the input is not (a third level of
// brackets, a quoted text followed by more than a delimiter), it says so, since no reliable
// cut follows: the reader then finds the fault in the chunk that holds that place.
class RecordEnds
{
public:
    enum class Form
    {
        csv,
        tsv,
        json,
    };
    RecordEnds(Form form, char separator);

    // The first place at or after `from` where a record ends in `bytes` (which begin where the
    // last cut was made, and grow between calls as more is read), or -1 when there is none yet.
    // The bytes before the place that an earlier call reached are not looked at again.
    qsizetype find(QByteArrayView bytes, qsizetype from);
    // Where the input was found not to be well formed, or -1.
    qsizetype faultAt() const { return m_faultAt; }
    // The bytes were cut at `at`, a place that find() returned.
    void cutAt(qsizetype at);
    // JSON: where in the document the bytes from the last cut begin.
    JsonPart::From jsonFrom() const { return m_chunkFrom; }

private:
    qsizetype findDelimited(const char *data, qsizetype n, qsizetype from);
    qsizetype findJson(const char *data, qsizetype n, qsizetype from);
    // Goes over 64 bytes inside the list of rows at once; false when they hold what only the
    // byte by byte scan follows (a backslash, the list's end, a level too deep).
    bool skipBlock(const char *block);

    const Form m_form;
    const char m_separator;
    qsizetype m_scanned = 0; // from the last cut
    qsizetype m_faultAt = -1;
    // CSV: inside a quoted text.
    bool m_quoted = false;
    // JSON.
    enum class Level
    {
        beforeList,
        inList,
        afterList,
    };
    Level m_level = Level::beforeList;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
    JsonPart::From m_chunkFrom = JsonPart::From::start;
};

} // namespace formats
