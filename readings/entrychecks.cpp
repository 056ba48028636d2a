/*
 * Checks the ID, Country and Date texts of a batch's entries and lays out report lines for what is
 * wrong with them. checkEntries takes an entry's texts from its row in place or from the batch's
 * copied excerpts, names the entry with setEntry, then runs checkIdForm, checkCountry and
 * checkDate. These try the text as it stands; when that fails, keptPart cuts it at its first zero
 * byte and what is left is judged again. finding() opens a line with the entry and ID last set and
 * finish() ends it, so setEntry must come before the checks.
 */
#include "readings/entrychecks.h"

#include "core/archive.h"
#include "core/columns.h"
#include "core/coverdate.h"
#include "core/entrynumber.h"
#include "core/rowmodel.h"
#include "core/valuetables.h"
#include "formats/shown.h"
#include "readings/checkbatches.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>

namespace readings {

namespace {

// The first eight bytes of a text as one number, zeros after its end.
template <typename Word> quint64 load(const char *from)
{
    Word word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

// The first eight bytes of a text as one number, zeros after its end; read in fixed-size words
// that may overlap, since this runs several times for every entry.
quint64 head(QByteArrayView text)
{
    const char *p = text.data();
    const qsizetype n = text.size();
    if (n >= 8)
        return load<quint64>(p);
    // For five bytes "ABCDE" the first word holds ABCD and the second BCDE, shifted by 8 * (5 - 4)
    // = 8 bits. B, C and D fall on themselves, so the OR leaves them unchanged and adds E as the
    // fifth byte. This counts on little-endian words.
    if (n >= 4)
        return load<quint32>(p) | (load<quint32>(p + n - 4) << (8 * (n - 4)));
    if (n >= 2)
        return load<quint16>(p) | (load<quint16>(p + n - 2) << (8 * (n - 2)));
    return n == 1 ? static_cast<unsigned char>(p[0]) : 0;
}

// A value table as the checker looks texts up in it, several times an entry: a small hash of
// each entry's length and first eight bytes; the rest is compared once those agree.
template <size_t N> class Lookup
{
public:
    explicit Lookup(const std::array<const char *, N> &table)
    {
        m_slots.fill(-1);
        for (size_t i = 0; i < N; ++i) {
            m_texts[i] = QByteArrayView(table[i]);
            m_heads[i] = head(m_texts[i]);
            size_t slot = hash(m_heads[i], m_texts[i].size());
            // Takes the next free slot, wrapping at the end. As the table is never full, a search
            // in indexOf is sure to meet a free slot and stop there.
            while (m_slots[slot] >= 0)
                slot = (slot + 1) % slotCount;
            m_slots[slot] = static_cast<qint8>(i);
        }
    }

    int indexOf(QByteArrayView text) const
    {
        const quint64 bytes = head(text);
        for (size_t slot = hash(bytes, text.size()); m_slots[slot] >= 0;
             slot = (slot + 1) % slotCount) {
            const auto i = static_cast<size_t>(m_slots[slot]);
            // The size has to agree too, since "AB" and "AB" followed by a zero byte have the same
            // head. With both equal, a text of up to eight bytes is fully compared.
            if (m_heads[i] == bytes && m_texts[i].size() == text.size() &&
                (text.size() <= 8 || m_texts[i] == text))
                return static_cast<int>(i);
        }
        return -1;
    }

private:
    static constexpr size_t slotCount = 128; // a quarter full at most
    static_assert(N <= slotCount / 4);

    static size_t hash(quint64 bytes, qsizetype size)
    {
        // Shifting by 57 leaves the top 7 bits, 0 to 127, one value for each slot; the shift and
        // slotCount must change together.
        return static_cast<size_t>(((bytes ^ quint64(size)) * 0x9E3779B97F4A7C15ull) >> 57);
    }

    std::array<QByteArrayView, N> m_texts;
    std::array<quint64, N> m_heads;
    std::array<qint8, slotCount> m_slots;
};

// The lookup of one of the value tables, made once.
template <const auto &table> const auto &lookupOf()
{
    // A function's static is initialised once even when several threads arrive together, and is
    // only read afterwards.
    static const Lookup<std::tuple_size_v<std::remove_cvref_t<decltype(table)>>> lookup(table);
    return lookup;
}

// What keeps a Date text from being a date the item form composes; nothing when it is one.
QStringList dateProblems(QByteArrayView date)
{
    const std::optional<core::DateEntries> entries = core::dateEntries(date);
    if (!entries)
        return {QStringLiteral("not a date of the form YYYY/MM/DD")};
    if (entries->isFormDate())
        return {};
    QStringList problems;
    if (entries->year < 0)
        problems << QStringLiteral("the year is not in the year list");
    if (entries->month < 0)
        problems << QStringLiteral("the month is not in the month list");
    if (entries->day < 0)
        problems << QStringLiteral("the day is not in the day list");
    if (entries->dayPastMonthEnd()) {
        const core::DateParts parts = core::splitDate(date);
        problems << QStringLiteral("day %1 does not exist in month %2 of year %3")
                        .arg(QLatin1String(parts.day), QLatin1String(parts.month),
                             QLatin1String(parts.year));
    }
    return problems;
}

// The answer for a Date whose excerpt is not whole: it is not parsed, and gets the same words as a
// text that dateEntries rejects.
QStringList notADate()
{
    return {QStringLiteral("not a date of the form YYYY/MM/DD")};
}

} // namespace

inline qint64 CheckReport::checkIdForm(Excerpt &id, qint64 zero)
{
    // Entry numbers are short; a longer text is none.
    constexpr qint64 longestNumber = 11;
    // An ID that already reads as a number returns here, with no search for a zero byte. One of 12
    // bytes or more is not even parsed.
    qint64 value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
    if (value >= 0)
        return value;
    // A zero-byte finding still quotes the whole ID; setEntry then drops that quote, so later
    // lines show the cut one. If the cut text reads as a number, the zero byte is all that is
    // reported.
    id = keptPart(core::colId, id, zero);
    setEntry(m_entry, id);
    value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
    if (value < 0) {
        // finding() must run first, as it fills m_quoted, which is written again below.
        finding().write("ID ");
        // The ID's quoted, as the line begins with it.
        lines.write(m_quoted.bytes.data(), m_quoted.size);
        lines.write(" is not an entry number of the form #NNNNN");
        finish();
    }
    return value;
}

inline void CheckReport::checkCountry(Excerpt whole, qint64 zero)
{
    // The listed names are C strings, so a text that matches one holds no zero byte and needs no
    // search for it.
    if (whole.isWhole() && lookupOf<core::countryNames>().indexOf(whole.head) >= 0)
        return;
    const Excerpt country = keptPart(core::colCountry, whole, zero);
    if (!country.isWhole() || lookupOf<core::countryNames>().indexOf(country.head) < 0) {
        finding().write("Country ");
        quote(country);
        lines.write(" is not in the country list");
        finish();
    }
}

inline void CheckReport::checkDate(Excerpt whole, qint64 zero)
{
    QStringList problems = whole.isWhole() ? dateProblems(whole.head) : notADate();
    if (problems.isEmpty())
        return;
    const Excerpt kept = keptPart(core::colDate, whole, zero);
    // The sizes differ only when a zero byte cut the text, and the first verdict no longer counts.
    // Ten date bytes, a zero and four more are 15 bytes, kept as 10 and judged afresh.
    if (kept.size != whole.size)
        problems = kept.isWhole() ? dateProblems(kept.head) : notADate();
    if (!problems.isEmpty()) {
        finding().write("Date ");
        quote(kept);
        lines.write(": ");
        lines.write(problems.join(QStringLiteral(", ")).toUtf8());
        finish();
    }
}

void CheckReport::repeats(qint64 first)
{
    char number[24];
    const auto written = std::to_chars(std::begin(number), std::end(number), first + 1);
    finding().write("the entry number repeats that of entry ");
    lines.write(number, written.ptr - number);
    finish();
}

ReportLines &CheckReport::finding()
{
    char number[24];
    const auto written = std::to_chars(std::begin(number), std::end(number), m_entry + 1);
    lines.write("entry ");
    lines.write(number, written.ptr - number);
    lines.write(" (");
    // The ID is quoted at the entry's first finding, so entries without findings cost nothing;
    // setEntry empties the quote for the next entry.
    if (m_quoted.size == 0) {
        struct Bytes
        {
            QuotedId &quoted;
            void write(const char *data, qsizetype size)
            {
                // The copy relies on appendQuoted keeping to its limit of 60 characters, which the
                // 544 bytes of QuotedId are sized for.
                std::memcpy(quoted.bytes.data() + quoted.size, data, static_cast<size_t>(size));
                quoted.size += size;
            }
        } into{m_quoted};
        formats::appendQuoted(into, m_id.head, m_id.size, *m_shown);
    }
    lines.write(m_quoted.bytes.data(), m_quoted.size);
    lines.write("): ");
    return lines;
}

void CheckReport::quote(Excerpt text)
{
    formats::appendQuoted(lines, text.head, text.size, *m_shown);
}

Excerpt CheckReport::keptPart(int column, Excerpt whole, qint64 zero)
{
    // For a text that fits a head, the search for a zero byte is put off until a check has failed,
    // and is done here.
    if (zero == zeroInHead) {
        const void *at = whole.head.isEmpty()
                             ? nullptr
                             : std::memchr(whole.head.data(), 0, size_t(whole.head.size()));
        zero = at ? static_cast<const char *>(at) - whole.head.data() : -1;
    }
    if (zero < 0)
        return whole;
    finding().write(core::columnTitles[static_cast<size_t>(column)]);
    lines.write(' ');
    quote(whole);
    lines.write(" holds a zero byte; the program keeps the text before it");
    finish();
    // The zero may lie beyond the head. If heads held 100 bytes, a zero at 6 would give a whole
    // text of 6 bytes, while one at 500 would give 100 bytes of a text of size 500, which is not
    // whole.
    return {whole.head.first(std::min<qint64>(whole.head.size(), zero)), zero};
}

void CheckReport::checkEntries(CheckBatch &batch, size_t begin, size_t end)
{
    // Finds the first copied entry at or after `begin`, so a range can start anywhere in the
    // batch. `copied` must be sorted by row and have one entry for each null in `rows`, as the
    // loop moves on by one at each null.
    auto copied = std::lower_bound(
        batch.copied.begin(), batch.copied.end(), begin,
        [](const CheckBatch::Entry &entry, size_t row) { return entry.row < row; });
    // An entry's checked texts as the checks take them.
    std::array<Excerpt, checkedTexts> texts;
    std::array<qint64, checkedTexts> zeros;
    int read = 0;
    // For the texts of entries that lay whole longer than a head.
    std::optional<TextSample> idSample;
    std::optional<TextSample> sample;
    std::array<QByteArrayView, core::colDate + 1> views;
    for (size_t i = begin; i < end; ++i) {
        CheckBatch::Checked &result = batch.checked[i];
        result = {};
        if (const char *start = batch.rows[i]) {
            core::Archive::textsAt(start, views);
            const auto take = [&](size_t text, QByteArrayView whole) {
                if (whole.size() <= TextSample::headSize) {
                    texts[text] = {whole, whole.size()};
                    zeros[text] = zeroInHead;
                    return;
                }
                // A longer text is run through a sample to find its first zero byte, which may lie
                // past the head. The ID has a sample of its own because its digest is wanted as
                // well, as the key of an ID too long for its head.
                std::optional<TextSample> &kept = text == idText ? idSample : sample;
                if (!kept)
                    kept.emplace(text == idText);
                kept->begin();
                kept->add(whole);
                texts[text] = {whole.first(TextSample::headSize), whole.size()};
                zeros[text] = kept->firstZero();
                if (text == idText)
                    result.key = kept->digestKey();
            };
            take(idText, views[core::colId]);
            take(countryText, views[core::colCountry]);
            take(dateText, views[core::colDate]);
            read = checkedTexts;
        } else {
            // `read` can be less than checkedTexts here; the texts from there on still hold an
            // earlier entry's values, so the tests of `read` below must guard their use.
            const CheckBatch::Entry &entry = *copied++;
            for (int text = 0; text < entry.read; ++text) {
                texts[size_t(text)] = batch.whole(entry.texts[size_t(text)]);
                zeros[size_t(text)] = entry.texts[size_t(text)].zero;
            }
            if (entry.read > idText)
                result.key = batch.key(entry.texts[idText]).toByteArray();
            read = entry.read;
        }
        if (read > idText) {
            Excerpt id = texts[idText];
            // Set before checkIdForm, whose findings already begin with the entry and its ID.
            // checkIdForm may shorten `id`, and the result keeps the shortened one.
            setEntry(batch.first + qint64(i), id);
            result.value = checkIdForm(id, zeros[idText]);
            result.id = id;
        }
        // The place in these lines after the ID's findings and before those on Country and Date,
        // where a line about a repeated number belongs.
        result.repeatAt = lines.bytes.size();
        if (read > countryText)
            checkCountry(texts[countryText], zeros[countryText]);
        if (read > dateText)
            checkDate(texts[dateText], zeros[dateText]);
    }
}

} // namespace readings
