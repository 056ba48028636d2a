#pragma once

#include "cli/firstentries.h"
#include "formats/output.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace core {
class CodePage;
}

namespace cli {

class CatalogueScanner;

// Looks at a catalogue's texts one at a time, as they are read, and reports on the output what
// the program itself would not have written: entry numbers that repeat or do not have the form
// #NNNNN, Date texts that are no date of the value tables, and Country texts not in the table.
// A checked text that holds a zero byte is judged by what the program keeps of it. Entries are
// counted from 1 in what it reports. Texts stream past: of each, no more than its first bytes
// are kept, and a finding quotes at most the first 60 characters of a text.
class CatalogueChecker
{
public:
    CatalogueChecker(formats::Output &out, const core::CodePage &codePage);
    ~CatalogueChecker();

    // The stored row count, before any text; `room` bounds what is set aside for it.
    void begin(qint32 count, qint64 room);
    // Checks every text the scanner reads, to the end of the last entry. The scanner's and
    // the archive's failures pass through.
    void checkAll(CatalogueScanner &scanner);
    // A finding about the file as a whole, or about entry `entry` (from 0) when it is not -1.
    void report(qint64 entry, const QString &what);

    qint64 findings() const { return m_findings; }

    // The first bytes of a text, and its whole length.
    struct Excerpt
    {
        QByteArrayView head;
        qint64 size = 0;
        bool isWhole() const { return head.size() == size; }
    };
    class Sample;

private:
    // What the program keeps of a text: all of it up to a zero byte, which is reported.
    Excerpt keptPart(qint64 entry, int column, const Sample &text);
    void checkEntryNumber(qint64 entry, const Sample &id);
    // The first entry that held an ID that is no entry number, after noting `entry` when none
    // did.
    qint64 firstOfOther(qint64 entry, Excerpt id, const Sample &sample);
    void checkDate(qint64 entry, const Sample &date);
    void checkCountry(qint64 entry, const Sample &country);
    // A finding about entry `entry`: its line is begun with the entry and its ID, the caller
    // writes what is wrong, and finish() ends it.
    formats::Output &finding(qint64 entry);
    void finish();
    // Appends a text as the report shows it: decoded, in quotes, control characters escaped; at
    // most 60 characters, then "…" and the text's length in bytes.
    void quote(Excerpt text);

    formats::Output &m_out;
    const formats::ByteTable m_shown;
    qint64 m_findings = 0;
    Excerpt m_id; // the current entry's ID, for the report
    // It quoted, as each of the entry's findings begins with it; for the entry m_quotedFor. At
    // most 60 characters of eight bytes each, the quotes and the length.
    struct QuotedId
    {
        std::array<char, 60 * 8 + 64> bytes;
        qsizetype size = 0;
    };
    QuotedId m_quotedId;
    qint64 m_quotedFor = -1;
    // The first entries of the entry numbers below a bound.
    std::optional<FirstEntries> m_numbers;
    // The same for IDs numbered in a form of their own, a text and then digits ("CAT-0042"): a
    // few such forms, each by its text and its count of digits, the numbers below the same
    // bound. A catalogue numbered so has every entry's ID in one of them.
    struct OwnForm
    {
        QByteArray key; // the text before the digits, then the count of digits
        FirstEntries firsts;
    };
    static constexpr size_t ownForms = 4;
    std::vector<OwnForm> m_ownForms;
    qint64 m_entries = 0; // as many as the file can hold of those it says it has; their room is
                          // set aside, and only what is noted is touched
    // The first entry (from 0) of every other ID text: short ones by their bytes, long ones by
    // their length and digest.
    class OtherIds;
    std::unique_ptr<OtherIds> m_otherIds;
};

} // namespace cli
