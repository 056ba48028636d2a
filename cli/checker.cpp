#include "cli/checker.h"

#include "core/archive.h"
#include "core/codepage.h"
#include "core/coverdate.h"
#include "core/entrynumber.h"
#include "core/keptthreads.h"
#include "core/parallel.h"
#include "core/rowmodel.h"
#include "core/valuetables.h"
#include "formats/fields.h"
#include "formats/output.h"
#include "formats/shown.h"
#include "readings/cataloguescanner.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>

namespace cli {

namespace {

// Entry numbers up to this many beyond the row count are tracked in a dense table.
constexpr qint64 denseMargin = 100000;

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
        return static_cast<size_t>(((bytes ^ quint64(size)) * 0x9E3779B97F4A7C15ull) >> 57);
    }

    std::array<QByteArrayView, N> m_texts;
    std::array<quint64, N> m_heads;
    std::array<qint8, slotCount> m_slots;
};

// The lookup of one of the value tables, made once.
template <const auto &table> const auto &lookupOf()
{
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

} // namespace

// A text as it streams past: its first bytes, its length, where its first zero byte is and,
// when asked for, a digest of the bytes before that zero byte. Short texts, nearly all of them,
// are only copied; the rest is worked out when they are looked at.
class CatalogueChecker::Sample
{
public:
    static constexpr qsizetype headSize = 64;

    explicit Sample(bool digest) : m_digest(digest) {}

    void begin()
    {
        m_size = 0;
        m_zero = -1;
        m_long = false;
        m_hashed = 0;
    }
    void add(QByteArrayView piece)
    {
        const qint64 before = m_size;
        m_size += piece.size();
        if (before < headSize && !piece.isEmpty())
            std::memcpy(m_head.data() + before, piece.data(),
                        static_cast<size_t>(std::min<qint64>(headSize - before, piece.size())));
        if (m_size <= headSize)
            return;
        if (!m_long) {
            m_long = true;
            if (m_digest)
                m_hash.reset();
            follow(QByteArrayView(m_head.data(), before));
        }
        follow(piece);
    }

    Excerpt whole() const
    {
        return {QByteArrayView(m_head.data(), std::min<qint64>(m_size, headSize)), m_size};
    }
    bool isLong() const { return m_size > headSize; }
    // Where the first zero byte is, or -1.
    qint64 firstZero() const
    {
        if (m_long)
            return m_zero;
        const void *zero =
            m_size == 0 ? nullptr : std::memchr(m_head.data(), 0, static_cast<size_t>(m_size));
        return zero ? static_cast<const char *>(zero) - m_head.data() : -1;
    }
    // A key for the bytes before the first zero byte once they outgrow the head.
    // Longer than any head, so that it never equals a short text.
    QByteArray digestKey() const
    {
        QByteArray key = m_hash.result() + ':' + QByteArray::number(m_hashed);
        return key.leftJustified(headSize + 1, ':');
    }

private:
    // Finds the zero byte of a long text and digests what comes before it.
    void follow(QByteArrayView bytes)
    {
        if (m_zero >= 0 || bytes.isEmpty())
            return;
        const void *zero = std::memchr(bytes.data(), 0, static_cast<size_t>(bytes.size()));
        const qsizetype kept = zero ? static_cast<const char *>(zero) - bytes.data() : bytes.size();
        if (m_digest)
            m_hash.addData(bytes.first(kept));
        if (zero)
            m_zero = m_hashed + kept;
        m_hashed += kept;
    }

    bool m_digest;
    std::array<char, headSize> m_head{};
    qint64 m_size = 0;
    qint64 m_zero = -1;
    bool m_long = false;
    qint64 m_hashed = 0; // bytes of a long text followed, up to its zero byte
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

// IDs that are no entry number, each with the first entry that has it. A checked catalogue
// may hold millions of them (a catalogue numbered in a form of its own): each key is kept once,
// in one block of bytes, behind its first entry and its length, and the set holds only where
// it starts.
class CatalogueChecker::OtherIds
{
public:
    // The first entry that holds `key`, after noting `entry` as its first when none did.
    qint64 firstOf(QByteArrayView key, qint64 entry)
    {
        const Probe probe{key, static_cast<quint32>(qHash(key, 0))};
        const auto found = m_keys.find(probe);
        if (found != m_keys.end())
            return entryAt(*found);
        const auto start = static_cast<quint32>(m_bytes.size());
        const auto at = static_cast<qint32>(entry); // entries are fewer than 2^31
        m_bytes.resize(m_bytes.size() + headerSize + static_cast<size_t>(key.size()));
        char *record = m_bytes.data() + start;
        std::memcpy(record, &at, sizeof at);
        record[sizeof at] = static_cast<char>(key.size());
        std::memcpy(record + headerSize, key.data(), static_cast<size_t>(key.size()));
        m_keys.insert(quint64(probe.hash) << 32 | start);
        return entry;
    }

private:
    static constexpr size_t headerSize = sizeof(qint32) + 1; // the first entry, the length

    // A key looked for, with its hash.
    struct Probe
    {
        QByteArrayView key;
        quint32 hash;
    };
    // A key kept: its hash, and where its record starts in m_bytes; the set grows without
    // reading the records again.
    using Kept = quint64;

    static quint32 hashOf(Kept kept) { return static_cast<quint32>(kept >> 32); }
    qint64 entryAt(Kept kept) const
    {
        qint32 at;
        std::memcpy(&at, m_bytes.data() + static_cast<quint32>(kept), sizeof at);
        return at;
    }
    QByteArrayView keyAt(Kept kept) const
    {
        const char *record = m_bytes.data() + static_cast<quint32>(kept);
        return QByteArrayView(record + headerSize,
                              static_cast<unsigned char>(record[sizeof(qint32)]));
    }

    struct Hash
    {
        using is_transparent = void;
        static size_t mix(quint32 hash) { return size_t(hash) * 0x9E3779B97F4A7C15ull; }
        size_t operator()(const Probe &probe) const { return mix(probe.hash); }
        size_t operator()(Kept kept) const { return mix(hashOf(kept)); }
    };
    struct Equal
    {
        using is_transparent = void;
        const OtherIds *ids;
        bool operator()(const Probe &probe, Kept kept) const
        {
            return probe.hash == hashOf(kept) && probe.key == ids->keyAt(kept);
        }
        bool operator()(Kept kept, const Probe &probe) const { return (*this)(probe, kept); }
        bool operator()(Kept a, Kept b) const { return a == b; }
    };

    std::vector<char> m_bytes;
    boost::unordered_flat_set<Kept, Hash, Equal> m_keys{0, Hash{}, Equal{this}};
};

namespace {

// Report lines laid out in memory, as an Output takes them.
struct Lines
{
    std::string bytes;
    void write(const char *data, qsizetype size) { bytes.append(data, static_cast<size_t>(size)); }
    void write(QByteArrayView data) { write(data.data(), data.size()); }
    void write(char byte) { bytes.push_back(byte); }
};

// Entries read before their batch is checked, while the batch before is; a few thousand a
// thread, so that starting threads costs little beside the checks. The buffers a batch's rows
// lie in are held until it is reported: smaller batches touch less memory.
constexpr size_t batchEntries = 16384;
// A batch is handed on early once it holds this much of the buffers: where long texts come
// between whole rows, each of their buffers would be held.
constexpr qint64 batchBufferBytes = 4 * 1024 * 1024;
constexpr size_t partEntries = 4096;
constexpr size_t batchesInFlight = 4;
// The ranges the numbers are looked up in, on as many threads: a range for each million
// numbers or so, whose bits stay in a core's cache; fewer numbers are looked up on one thread.
constexpr size_t maxRanges = 8;
constexpr qint64 rangeNumbers = qint64(1) << 20;

// The checked columns, in the order read and checked.
enum Checked
{
    idText,
    countryText,
    dateText,
    checkedTexts
};

} // namespace

class alignas(128) CatalogueChecker::Batch
{
public:
    // A text of a copied entry: its first bytes and, for a long ID, the key of its digest right
    // after them, where they lie in the batch's bytes.
    // A short text's zero byte is looked for in its head, and only when a check needs it.
    static constexpr qint64 zeroInHead = -2;
    struct Text
    {
        quint32 at = 0;
        quint32 keySize = 0;
        qint64 size = 0;
        qint64 zero = -1;
    };
    // An entry that did not lie whole in the archive's buffer, its checked texts copied.
    struct Entry
    {
        std::array<Text, checkedTexts> texts;
        int read = 0;   // the texts read whole: fewer in an entry where the file stops
        size_t row = 0; // its place in the batch
    };

    // What the checks found of an entry: where in its part's findings a repeat's goes, and
    // what the repeat check needs, then finds.
    struct Checked
    {
        size_t repeatAt = 0;
        Excerpt id;
        qint64 value = -1; // the entry number, then the number looked up in `table`
        int table = -1;    // the entry numbers (0) or a form of their own (1 on), or none
        int range = 0;     // the range of numbers `value` lies in
        qint64 first = -1; // the first entry that held an ID looked up here, not by number
        QByteArray key;    // a long ID's digest key
    };
    // A look-up of a number in its range.
    struct Lookup
    {
        quint32 number;
        qint32 table;
        qint32 entry; // in the batch; then the first entry that held the number
    };

    size_t slot = 0;  // its own among the batches in flight
    qint64 first = 0; // the first entry's, from 0
    // Where each entry starts in the archive's buffers, or null for one copied, in `copied`.
    // The reading thread only finds the entries; the checks take their texts.
    std::vector<const char *> rows;
    std::vector<Entry> copied;
    std::vector<Checked> checked;             // kept from batch to batch, as its room is
    std::vector<std::vector<Lookup>> byRange; // those of the entries with a number, by its range
    // The archive's buffers set aside while the batch was read: they hold its rows, or those of
    // the batches before, and are given back once it is reported.
    std::vector<std::unique_ptr<char[]>> buffers;

    Batch() : m_bytes(std::make_unique_for_overwrite<char[]>(capacity))
    {
        rows.reserve(batchEntries);
    }

    size_t size() const { return rows.size(); }
    // The next entry, to be copied text by text.
    Entry &copyNext()
    {
        Entry &entry = copied.emplace_back();
        entry.row = rows.size();
        rows.push_back(nullptr);
        return entry;
    }
    void clear()
    {
        rows.clear();
        copied.clear();
        buffers.clear();
        m_used = 0;
    }
    // Reads the entry's next checked text, keeping what the checks need of it: its first bytes
    // where they are copied straight from the archive's; a long text streams through `sample`.
    void read(readings::CatalogueScanner &scanner, int column, Entry &entry, Sample &sample)
    {
        Text &text = entry.texts[static_cast<size_t>(entry.read)];
        text.at = static_cast<quint32>(m_used);
        text.size = 0;
        text.keySize = 0;
        scanner.readInPieces(column, [&](QByteArrayView piece) {
            if (text.size + piece.size() <= Sample::headSize) {
                copy(piece);
            } else {
                if (text.size <= Sample::headSize) {
                    sample.begin();
                    sample.add(QByteArrayView(m_bytes.get() + text.at, text.size));
                }
                sample.add(piece);
            }
            text.size += piece.size();
        });
        if (text.size <= Sample::headSize) {
            text.zero = zeroInHead; // looked for by the checks that need it
            ++entry.read;
        } else {
            m_used = text.at;
            keepLong(entry, text, sample);
        }
    }
    Excerpt whole(const Text &text) const
    {
        return {QByteArrayView(m_bytes.get() + text.at, std::min(text.size, Sample::headSize)),
                text.size};
    }
    QByteArrayView key(const Text &text) const
    {
        return QByteArrayView(m_bytes.get() + text.at + Sample::headSize, text.keySize);
    }

private:
    // Every text's head, and a key for each long ID; set aside, touched only where written.
    static constexpr size_t keySize = Sample::headSize + 32;
    static constexpr size_t capacity = batchEntries * (checkedTexts * Sample::headSize + keySize);

    void keepLong(Entry &entry, Text &text, const Sample &sample)
    {
        copy(sample.whole().head);
        text.zero = sample.firstZero();
        if (&text == &entry.texts[idText]) {
            const QByteArray key = sample.digestKey();
            copy(key);
            text.keySize = static_cast<quint32>(key.size());
        }
        ++entry.read;
    }
    void copy(QByteArrayView bytes)
    {
        if (!bytes.isEmpty())
            std::memcpy(m_bytes.get() + m_used, bytes.data(), static_cast<size_t>(bytes.size()));
        m_used += static_cast<size_t>(bytes.size());
    }

    std::unique_ptr<char[]> m_bytes;
    size_t m_used = 0;
};

class CatalogueChecker::Report
{
public:
    explicit Report(const formats::ByteTable &shown) : m_shown(&shown) {}

    Lines lines;
    qint64 findings = 0;

    // The entry whose findings follow, and its ID as they quote it.
    void setEntry(qint64 entry, Excerpt id)
    {
        m_entry = entry;
        m_id = id;
        m_quoted.size = 0;
    }
    // Reports on the ID's form, and returns its entry number, or -1 when it is none; `id`
    // becomes what the program keeps of it, as the entry's later findings quote it.
    qint64 checkIdForm(Excerpt &id, qint64 zero)
    {
        // Entry numbers are short; a longer text is none.
        constexpr qint64 longestNumber = 11;
        qint64 value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
        if (value >= 0)
            return value;
        id = keptPart(core::colId, id, zero);
        setEntry(m_entry, id);
        value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
        if (value < 0) {
            finding().write("ID ");
            // The ID's quoted, as the line begins with it.
            lines.write(m_quoted.bytes.data(), m_quoted.size);
            lines.write(" is not an entry number of the form #NNNNN");
            finish();
        }
        return value;
    }
    void checkCountry(Excerpt whole, qint64 zero)
    {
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
    void checkDate(Excerpt whole, qint64 zero)
    {
        QStringList problems = whole.isWhole() ? dateProblems(whole.head) : notADate();
        if (problems.isEmpty())
            return;
        const Excerpt kept = keptPart(core::colDate, whole, zero);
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
    void repeats(qint64 first)
    {
        char number[24];
        const auto written = std::to_chars(std::begin(number), std::end(number), first + 1);
        finding().write("the entry number repeats that of entry ");
        lines.write(number, written.ptr - number);
        finish();
    }

private:
    static QStringList notADate() { return {QStringLiteral("not a date of the form YYYY/MM/DD")}; }

    // A finding about the entry: its line is begun with the entry and its ID, the caller
    // writes what is wrong, and finish() ends it.
    Lines &finding()
    {
        char number[24];
        const auto written = std::to_chars(std::begin(number), std::end(number), m_entry + 1);
        lines.write("entry ");
        lines.write(number, written.ptr - number);
        lines.write(" (");
        if (m_quoted.size == 0) {
            struct Bytes
            {
                QuotedId &quoted;
                void write(const char *data, qsizetype size)
                {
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
    void finish()
    {
        ++findings;
        lines.write('\n');
    }
    // Appends a text as the report shows it: decoded, in quotes, control characters escaped;
    // at most 60 characters, then "…" and the text's length in bytes.
    void quote(Excerpt text) { formats::appendQuoted(lines, text.head, text.size, *m_shown); }
    // What the program keeps of a text: all of it up to a zero byte, which is reported.
    Excerpt keptPart(int column, Excerpt whole, qint64 zero)
    {
        if (zero == Batch::zeroInHead) {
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
        return {whole.head.first(std::min<qint64>(whole.head.size(), zero)), zero};
    }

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

CatalogueChecker::CatalogueChecker(formats::Output &out, const core::CodePage &codePage)
    : m_out(out), m_shown(formats::shownBytes(codePage)), m_otherIds(std::make_unique<OtherIds>()),
      // Enough for the checks of one batch and the look-ups of another at once.
      m_threads(std::make_unique<core::KeptThreads>(2 * core::workerThreads()))
{}

CatalogueChecker::~CatalogueChecker() = default;

void CatalogueChecker::begin(qint32 count, qint64 room)
{
    const qint64 numbers = std::clamp<qint64>(count, 0, std::max<qint64>(room, 0)) + denseMargin;
    m_entries = std::min<qint64>(std::max(count, 0), numbers);
    const auto ranges = static_cast<size_t>(std::max<qint64>(numbers / rangeNumbers, 1));
    m_numbers.emplace(numbers, m_entries, std::min({ranges, core::workerThreads(), maxRanges}));
}

void CatalogueChecker::checkAll(readings::CatalogueScanner &scanner)
{
    Sample id(true);
    Sample sample(false);
    // One batch is read while the one before is checked and the one before that reported.
    std::array<Batch, batchesInFlight> batches;
    std::array<std::shared_future<void>, batchesInFlight> reported;
    // A batch's first entries are found once the batch before's are, and its report is written
    // once the batch before's is: the one's look-ups go on while the other's report is written.
    std::array<std::promise<void>, batchesInFlight> firstsFound;
    std::array<std::shared_future<void>, batchesInFlight> found;
    m_reports.resize(batchesInFlight);
    for (size_t slot = 0; slot < batchesInFlight; ++slot)
        batches[slot].slot = slot;
    size_t filling = 0;
    core::Archive &archive = scanner.archive();
    archive.keepTakenRows();
    // Each batch's checks, look-ups and report run on a thread kept for the whole check: a
    // thread started for each batch costs the reading thread, the limit, its start and end.
    core::KeptThreads chains(batchesInFlight);
    const auto check = [this](Batch &batch, std::promise<void> &firsts,
                              const std::shared_future<void> &firstsBefore,
                              const std::shared_future<void> &before) {
        std::exception_ptr failure;
        try {
            checkTexts(batch);
            if (firstsBefore.valid())
                firstsBefore.get();
            findFirsts(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            firsts.set_exception(failure);
        else
            firsts.set_value();
        // The report goes on in the file's order, a failure of the batches before first.
        if (before.valid())
            before.get();
        if (failure)
            std::rethrow_exception(failure);
        reportInOrder(batch);
    };
    const auto before = [&](const auto &futures) {
        return futures[(filling + batchesInFlight - 1) % batchesInFlight];
    };
    const auto last = [&] { return before(reported); };
    // The batch being filled, checked here.
    const auto checkHere = [&] {
        firstsFound[filling] = {};
        found[filling] = firstsFound[filling].get_future().share();
        check(batches[filling], firstsFound[filling], before(found), last());
    };
    const auto read = [&](int column, Sample &into, Batch::Entry &entry) {
        batches[filling].read(scanner, column, entry, into);
    };
    const auto skip = [&](int column) { scanner.readInPieces(column, [](QByteArrayView) {}); };
    try {
        for (;;) {
            Batch &batch = batches[filling];
            if (batch.size() == 0)
                batch.first = scanner.entry() + 1;
            // Most entries lie whole in the buffer: only where they start is noted here.
            scanner.takeWholeEntries(qsizetype(batchEntries - batch.size()), batch.rows);
            if (batch.size() < batchEntries) {
                // Column by column, the columns known here.
                if (!scanner.nextEntry())
                    break;
                Batch::Entry &entry = batch.copyNext();
                read(core::colId, id, entry);
                skip(core::colHandle);
                skip(core::colGroups);
                skip(core::colRealName);
                read(core::colCountry, sample, entry);
                skip(core::colTitle);
                read(core::colDate, sample, entry);
                skip(core::colRemarks);
            }
            if (batch.size() == batchEntries || archive.setAsideBytes() >= batchBufferBytes) {
                batch.buffers = archive.setAside();
                const std::shared_future<void> reportBefore = last();
                const std::shared_future<void> firstsBefore = before(found);
                firstsFound[filling] = {};
                found[filling] = firstsFound[filling].get_future().share();
                try {
                    auto task = std::make_shared<std::packaged_task<void()>>(
                        [check, &batch, &firsts = firstsFound[filling], firstsBefore,
                         reportBefore] { check(batch, firsts, firstsBefore, reportBefore); });
                    reported[filling] = task->get_future().share();
                    chains.start([task] { (*task)(); });
                } catch (const std::system_error &) {
                    reported[filling] = {};
                    // No thread to check it on.
                    check(batch, firstsFound[filling], firstsBefore, reportBefore);
                }
                filling = (filling + 1) % batchesInFlight;
                if (reported[filling].valid())
                    reported[filling].get(); // the batch read there before is reported
                archive.giveBack(std::move(batches[filling].buffers));
                batches[filling].clear();
            }
        }
    } catch (...) {
        // What was read before the failure is reported, and a failure of the report first.
        checkHere();
        throw;
    }
    checkHere();
}

void CatalogueChecker::checkTexts(Batch &batch)
{
    const size_t count = batch.size();
    std::vector<Batch::Checked> &checked = batch.checked;
    checked.resize(count);
    const size_t parts = std::min(core::workerThreads(), (count + partEntries - 1) / partEntries);
    // Kept from batch to batch, as the room of their lines is.
    std::vector<Report> &reports = m_reports[batch.slot];
    reports.resize(parts, Report(m_shown));
    for (Report &report : reports) {
        report.lines.bytes.clear();
        report.findings = 0;
    }
    m_threads->run(parts, [&](size_t part) {
        Report &report = reports[part];
        const size_t begin = count * part / parts;
        const size_t end = count * (part + 1) / parts;
        auto copied =
            std::lower_bound(batch.copied.begin(), batch.copied.end(), begin,
                             [](const Batch::Entry &entry, size_t row) { return entry.row < row; });
        // An entry's checked texts as the checks take them.
        std::array<Excerpt, checkedTexts> texts;
        std::array<qint64, checkedTexts> zeros;
        int read = 0;
        // For the texts of entries that lay whole longer than a head.
        std::optional<Sample> idSample;
        std::optional<Sample> sample;
        std::array<QByteArrayView, core::colDate + 1> views;
        for (size_t i = begin; i < end; ++i) {
            Batch::Checked &result = checked[i];
            result = {};
            if (const char *start = batch.rows[i]) {
                core::Archive::textsAt(start, views);
                const auto take = [&](size_t text, QByteArrayView whole) {
                    if (whole.size() <= Sample::headSize) {
                        texts[text] = {whole, whole.size()};
                        zeros[text] = Batch::zeroInHead;
                        return;
                    }
                    std::optional<Sample> &kept = text == idText ? idSample : sample;
                    if (!kept)
                        kept.emplace(text == idText);
                    kept->begin();
                    kept->add(whole);
                    texts[text] = {whole.first(Sample::headSize), whole.size()};
                    zeros[text] = kept->firstZero();
                    if (text == idText)
                        result.key = kept->digestKey();
                };
                take(idText, views[core::colId]);
                take(countryText, views[core::colCountry]);
                take(dateText, views[core::colDate]);
                read = checkedTexts;
            } else {
                const Batch::Entry &entry = *copied++;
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
                report.setEntry(batch.first + qint64(i), id);
                result.value = report.checkIdForm(id, zeros[idText]);
                result.id = id;
            }
            result.repeatAt = report.lines.bytes.size();
            if (read > countryText)
                report.checkCountry(texts[countryText], zeros[countryText]);
            if (read > dateText)
                report.checkDate(texts[dateText], zeros[dateText]);
        }
    });
}

void CatalogueChecker::findFirsts(Batch &batch)
{
    batch.byRange.resize(m_numbers->ranges());
    for (std::vector<Batch::Lookup> &lookups : batch.byRange)
        lookups.clear();
    for (size_t i = 0; i < batch.size(); ++i)
        locateFirst(batch, i);
    findFirstsByNumber(batch);
}

void CatalogueChecker::reportInOrder(const Batch &batch)
{
    const size_t count = batch.size();
    const std::vector<Batch::Checked> &checked = batch.checked;
    // Each range's look-ups are in the file's order: they are taken back in that order.
    std::array<size_t, maxRanges> taken{};

    // The repeats, in the file's order, their findings between the others of their entries.
    const std::vector<Report> &reports = m_reports[batch.slot];
    const size_t parts = reports.size();
    Report repeats(m_shown);
    for (size_t part = 0; part < parts; ++part) {
        const std::string &lines = reports[part].lines.bytes;
        size_t written = 0;
        const size_t end = count * (part + 1) / parts;
        for (size_t i = count * part / parts; i < end; ++i) {
            const Batch::Checked &result = checked[i];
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

void CatalogueChecker::locateFirst(Batch &batch, size_t i)
{
    Batch::Checked &result = batch.checked[i];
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

void CatalogueChecker::findFirstsByNumber(Batch &batch)
{
    // A range's entries in the file's order, so that each number's first is the first seen.
    const auto findRange = [&](size_t range) {
        std::vector<Batch::Lookup> &lookups = batch.byRange[range];
        // The bits of the numbers looked up a few ahead are asked for early.
        constexpr size_t ahead = 16;
        for (size_t at = 0; at < std::min(ahead, lookups.size()); ++at)
            numbers(lookups[at].table).prefetch(range, lookups[at].number);
        for (size_t at = 0; at < lookups.size(); ++at) {
            if (at + ahead < lookups.size())
                numbers(lookups[at + ahead].table).prefetch(range, lookups[at + ahead].number);
            Batch::Lookup &lookup = lookups[at];
            lookup.entry = static_cast<qint32>(
                numbers(lookup.table).firstOf(range, lookup.number, batch.first + lookup.entry));
        }
    };
    // Threads only for as many look-ups as pay for their start.
    constexpr size_t fewLookups = 8192;
    size_t lookups = 0;
    for (const std::vector<Batch::Lookup> &entries : batch.byRange)
        lookups += entries.size();
    if (lookups < fewLookups) {
        for (size_t range = 0; range < batch.byRange.size(); ++range)
            findRange(range);
    } else {
        m_threads->run(batch.byRange.size(), findRange);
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

} // namespace cli
