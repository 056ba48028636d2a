#include "readings/cataloguechecker.h"

#include "core/codepage.h"
#include "core/pipeline.h"
#include "core/threadpool.h"
#include "formats/output.h"
#include "formats/shown.h"
#include "readings/cataloguescanner.h"
#include "readings/checkbatches.h"
#include "readings/otherids.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>

namespace readings {

namespace {

// Entry numbers up to this many beyond the row count are tracked in a dense table.
constexpr qint64 denseMargin = 100000;
// Batches in flight: one read while those before are checked, their first entries found and
// their reports written. Each holds the buffers its rows lie in until it is reported.
constexpr size_t batchesInFlight = 4;
// The ranges the numbers are looked up in, one after the other: a range for each million
// numbers or so, whose bits stay in the cache while its look-ups are made.
constexpr size_t maxRanges = 8;
constexpr qint64 rangeNumbers = qint64(1) << 20;

} // namespace

CatalogueChecker::CatalogueChecker(formats::Output &out, const core::CodePage &codePage)
    : m_out(out), m_shown(formats::shownBytes(codePage)), m_otherIds(std::make_unique<OtherIds>())
{}

CatalogueChecker::~CatalogueChecker() = default;

void CatalogueChecker::begin(qint32 count, qint64 room)
{
    const qint64 numbers = std::clamp<qint64>(count, 0, std::max<qint64>(room, 0)) + denseMargin;
    m_entries = std::min<qint64>(std::max(count, 0), numbers);
    const auto ranges = static_cast<size_t>(std::max<qint64>(numbers / rangeNumbers, 1));
    m_numbers.emplace(numbers, m_entries, std::min(ranges, maxRanges));
}

void CatalogueChecker::checkAll(CatalogueScanner &scanner)
{
    // A batch is read while those before are checked, their first entries found and their
    // reports written.
    CheckBatchReader reading(scanner);
    std::array<CheckBatch, batchesInFlight> batches;
    core::runPipeline(std::span<CheckBatch>(batches), core::threadCount(), reading,
                      core::Parallel{std::bind_front(&CatalogueChecker::checkTexts, this)},
                      core::Serial{std::bind_front(&CatalogueChecker::findFirsts, this)},
                      core::Serial{std::bind_front(&CatalogueChecker::reportInOrder, this)});
    // What was read before a failure of the reading is reported by now; a failure of the
    // checks or of the report came out of the pipeline before this.
    reading.raiseFailure();
}

void CatalogueChecker::checkTexts(CheckBatch &batch)
{
    const size_t count = batch.size();
    batch.checked.resize(count);
    const size_t parts = std::min(core::threadCount(), (count + partEntries - 1) / partEntries);
    batch.reports.resize(parts, CheckReport(m_shown));
    for (CheckReport &report : batch.reports) {
        report.lines.bytes.clear();
        report.findings = 0;
    }
    core::parallelFor(parts, [&](size_t part) {
        batch.reports[part].checkEntries(batch, count * part / parts, count * (part + 1) / parts);
    });
}

void CatalogueChecker::findFirsts(CheckBatch &batch)
{
    batch.byRange.resize(m_numbers->ranges());
    for (std::vector<CheckBatch::Lookup> &lookups : batch.byRange)
        lookups.clear();
    for (size_t i = 0; i < batch.size(); ++i)
        locateFirst(batch, i);
    findFirstsByNumber(batch);
}

void CatalogueChecker::reportInOrder(const CheckBatch &batch)
{
    const size_t count = batch.size();
    const std::vector<CheckBatch::Checked> &checked = batch.checked;
    // Each range's look-ups are in the file's order: they are taken back in that order.
    std::array<size_t, maxRanges> taken{};

    // The repeats, in the file's order, their findings between the others of their entries.
    const std::vector<CheckReport> &reports = batch.reports;
    const size_t parts = reports.size();
    CheckReport repeats(m_shown);
    for (size_t part = 0; part < parts; ++part) {
        const std::string &lines = reports[part].lines.bytes;
        size_t written = 0;
        const size_t end = count * (part + 1) / parts;
        for (size_t i = count * part / parts; i < end; ++i) {
            const CheckBatch::Checked &result = checked[i];
            const qint64 entry = batch.first + qint64(i);
            const auto range = static_cast<size_t>(result.range);
            const qint64 first =
                result.table < 0 ? result.first : batch.byRange[range][taken[range]++].entry;
            if (first < 0 || first == entry)
                continue;
            m_out.write(lines.data() + written, qsizetype(result.repeatAt - written));
            written = result.repeatAt;
            repeats.lines.bytes.clear();
            repeats.setEntry(entry, result.id);
            repeats.repeats(first);
            m_out.write(repeats.lines.bytes.data(), qsizetype(repeats.lines.bytes.size()));
        }
        m_out.write(lines.data() + written, qsizetype(lines.size() - written));
        m_findings += reports[part].findings;
    }
    m_findings += repeats.findings;
}

void CatalogueChecker::locateFirst(CheckBatch &batch, size_t i)
{
    CheckBatch::Checked &result = batch.checked[i];
    result.first = -1;
    result.table = -1;
    if (result.id.size == 0) // none, or not read
        return;
    const qint64 entry = batch.first + qint64(i);
    if (result.value >= 0 && result.value < m_numbers->bound()) {
        result.table = 0;
    } else {
        result.first = firstOfOther(entry, result.id, result.key, result.table, result.value);
        if (result.table < 0)
            return;
    }
    const size_t range = m_numbers->rangeOf(result.value);
    result.range = static_cast<int>(range);
    batch.byRange[range].push_back(
        {static_cast<quint32>(result.value), result.table, static_cast<qint32>(i)});
}

void CatalogueChecker::findFirstsByNumber(CheckBatch &batch)
{
    // Range by range, on this thread: a batch's look-ups take a fraction of a millisecond, less
    // than handing them to other threads costs on a busy machine.
    for (size_t range = 0; range < batch.byRange.size(); ++range)
        findFirstsInRange(batch, range);
}

void CatalogueChecker::findFirstsInRange(CheckBatch &batch, size_t range)
{
    // A range's entries in the file's order, so that each number's first is the first seen.
    std::vector<CheckBatch::Lookup> &lookups = batch.byRange[range];
    // The bits of the numbers looked up a few ahead are asked for early.
    constexpr size_t ahead = 16;
    for (size_t at = 0; at < std::min(ahead, lookups.size()); ++at)
        numbers(lookups[at].table).prefetch(range, lookups[at].number);
    for (size_t at = 0; at < lookups.size(); ++at) {
        if (at + ahead < lookups.size())
            numbers(lookups[at + ahead].table).prefetch(range, lookups[at + ahead].number);
        CheckBatch::Lookup &lookup = lookups[at];
        lookup.entry = static_cast<qint32>(
            numbers(lookup.table).firstOf(range, lookup.number, batch.first + lookup.entry));
    }
}

FirstEntryRanges &CatalogueChecker::numbers(int table)
{
    return table == 0 ? *m_numbers : m_ownForms[static_cast<size_t>(table - 1)].firsts;
}

void CatalogueChecker::report(const QString &what)
{
    m_out.write(formats::shownText(what).toUtf8());
    ++m_findings;
    m_out.write('\n');
}

qint64 CatalogueChecker::firstOfOther(qint64 entry, Excerpt id, QByteArrayView digestKey,
                                      int &table, qint64 &number)
{
    // A long ID's key is its digest and length.
    if (!id.isWhole())
        return m_otherIds->firstOf(digestKey, entry);
    // A text and up to nine digits: the number in one of the few forms of their own.
    const QByteArrayView text = id.head;
    qsizetype digits = 0;
    while (digits < text.size() && digits < 10) {
        const auto digit =
            static_cast<unsigned>(static_cast<unsigned char>(text[text.size() - 1 - digits]) - '0');
        if (digit > 9)
            break;
        ++digits;
    }
    if (digits > 0 && digits <= 9) {
        number = 0;
        for (qsizetype i = text.size() - digits; i < text.size(); ++i)
            number = number * 10 + (text[i] - '0');
        const QByteArrayView before = text.first(text.size() - digits);
        size_t form = 0;
        while (form < m_ownForms.size() &&
               !(m_ownForms[form].key.size() == before.size() + 1 &&
                 m_ownForms[form].key.back() == static_cast<char>(digits) &&
                 std::memcmp(m_ownForms[form].key.constData(), before.data(),
                             size_t(before.size())) == 0))
            ++form;
        if (form == m_ownForms.size() && form < ownForms) {
            m_ownForms.push_back(
                OwnForm{before.toByteArray() + static_cast<char>(digits),
                        FirstEntryRanges(m_numbers->bound(), m_entries, m_numbers->ranges())});
        }
        if (form < m_ownForms.size() && number < m_ownForms[form].firsts.bound()) {
            table = static_cast<int>(form) + 1;
            return -1;
        }
    }
    return m_otherIds->firstOf(text, entry);
}

} // namespace readings
