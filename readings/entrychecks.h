#pragma once

#include "formats/output.h"
#include "readings/textsample.h"

#include <QByteArrayView>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <string>

namespace readings {

class CheckBatch;

// Report lines laid out in memory, as an Output takes them.
struct ReportLines
{
    std::string bytes;
    void write(const char *data, qsizetype size) { bytes.append(data, static_cast<size_t>(size)); }
    void write(QByteArrayView data) { write(data.data(), data.size()); }
    void write(char byte) { bytes.push_back(byte); }
};

// The checks of entries' texts, their findings laid out as check's report shows them: entry by
// entry, each line begun with the entry and its ID quoted.
class CheckReport
{
public:
    explicit CheckReport(const formats::ByteTable &shown) : m_shown(&shown) {}

    ReportLines lines;
    qint64 findings = 0;

    // Checks the batch's entries from `begin` to `end`, laying out their findings here, and
    // keeps in the batch what the look-ups of their first entries need.
    void checkEntries(CheckBatch &batch, size_t begin, size_t end);

    // The entry whose findings follow, and its ID as they quote it.
    void setEntry(qint64 entry, Excerpt id)
    {
        m_entry = entry;
        m_id = id;
        m_quoted.size = 0;
    }
    // The entry's ID repeats that of entry `first` (from 0).
    void repeats(qint64 first);

private:
    // Reports on the ID's form, and returns its entry number, or -1 when it is none; `id`
    // becomes what the program keeps of it, as the entry's later findings quote it. `zero` is
    // where the ID's first zero byte is: -1 for none, or zeroInHead.
    qint64 checkIdForm(Excerpt &id, qint64 zero);
    void checkCountry(Excerpt whole, qint64 zero);
    void checkDate(Excerpt whole, qint64 zero);
    // A finding about the entry: its line is begun with the entry and its ID, the caller
    // writes what is wrong, and finish() ends it.
    ReportLines &finding();
    void finish()
    {
        ++findings;
        lines.write('\n');
    }
    // Appends a text as the report shows it: decoded, in quotes, control characters escaped;
    // at most 60 characters, then "…" and the text's length in bytes.
    void quote(Excerpt text);
    // What the program keeps of a text: all of it up to a zero byte, which is reported.
    Excerpt keptPart(int column, Excerpt whole, qint64 zero);

    const formats::ByteTable *m_shown;
    qint64 m_entry = -1;
    Excerpt m_id;
    // The ID quoted, once for all of the entry's findings, which begin with it; none yet when
    // empty. At most 60 characters of eight bytes each, the quotes and the length.
    struct QuotedId
    {
        std::array<char, 60 * 8 + 64> bytes;
        qsizetype size = 0;
    };
    QuotedId m_quoted;
};

} // namespace readings
