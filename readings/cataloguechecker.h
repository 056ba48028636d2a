#pragma once

#include "formats/output.h"
#include "readings/firstentries.h"
#include "readings/textsample.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace core {
class CodePage;
} // namespace core

namespace readings {

class CatalogueScanner;
class CheckBatch;
class OtherIds;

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
    // the archive's failures pass through, once what was read before them is reported.
    void checkAll(CatalogueScanner &scanner);
    // A finding about the file as a whole.
    void report(const QString &what);

    qint64 findings() const { return m_findings; }

private:
    // The stages a batch passes, once read: its entries are checked, several batches at once,
    // each on a few threads laying out their shares of its report; then, a batch at a time in
    // the file's order, the first entries of its IDs are found and its report written, the
    // repeats between the other findings.
    void checkTexts(CheckBatch &batch);
    void findFirsts(CheckBatch &batch);
    void reportInOrder(const CheckBatch &batch);

    // Where the first entry that held an entry's ID is looked up: the numbers (entry numbers
    // and those of a form of their own) by their ranges later, other IDs here, in the file's
    // order.
    void locateFirst(CheckBatch &batch, size_t i);
    // The first entries of the numbers of a batch, a range of numbers at a time.
    void findFirstsByNumber(CheckBatch &batch);
    void findFirstsInRange(CheckBatch &batch, size_t range);
    // The first entry that held an ID that is no entry number, after noting `entry` when none
    // did; or the numbers of a form of their own to look it up in, and its number there.
    qint64 firstOfOther(qint64 entry, Excerpt id, QByteArrayView digestKey, int &table,
                        qint64 &number);
    FirstEntryRanges &numbers(int table);

    formats::Output &m_out;
    const formats::ByteTable m_shown;
    qint64 m_findings = 0;
    // The first entries of the entry numbers below a bound.
    std::optional<FirstEntryRanges> m_numbers;
    // The same for IDs numbered in a form of their own, a text and then digits ("CAT-0042"): a
    // few such forms, each by its text and its count of digits, the numbers below the same
    // bound. A catalogue numbered so has every entry's ID in one of them.
    struct OwnForm
    {
        QByteArray key; // the text before the digits, then the count of digits
        FirstEntryRanges firsts;
    };
    static constexpr size_t ownForms = 4;
    std::vector<OwnForm> m_ownForms;
    qint64 m_entries = 0; // as many as the file can hold of those it says it has; their room is
                          // set aside, and only what is noted is touched
    // The first entry (from 0) of every other ID text: short ones by their bytes, long ones by
    // their length and digest.
    std::unique_ptr<OtherIds> m_otherIds;
};

} // namespace readings
