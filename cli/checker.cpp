#include "cli/checker.h"

#include "cli/cataloguescanner.h"
#include "core/codepage.h"
#include "core/coverdate.h"
#include "core/entrynumber.h"
#include "core/valuetables.h"
#include "formats/fields.h"
#include "formats/output.h"
#include "formats/shown.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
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

CatalogueChecker::CatalogueChecker(formats::Output &out, const core::CodePage &codePage)
    : m_out(out), m_shown(formats::shownBytes(codePage)), m_otherIds(std::make_unique<OtherIds>())
{}

CatalogueChecker::~CatalogueChecker() = default;

void CatalogueChecker::begin(qint32 count, qint64 room)
{
    const qint64 numbers = std::clamp<qint64>(count, 0, std::max<qint64>(room, 0)) + denseMargin;
    m_entries = std::min<qint64>(std::max(count, 0), numbers);
    m_numbers.emplace(numbers, m_entries);
}

void CatalogueChecker::checkAll(CatalogueScanner &scanner)
{
    Sample id(true);
    Sample sample(false);
    const auto read = [&](int column, Sample &into) {
        into.begin();
        scanner.readInPieces(column, [&into](QByteArrayView piece) { into.add(piece); });
    };
    const auto skip = [&](int column) { scanner.readInPieces(column, [](QByteArrayView) {}); };
    // Column by column, the columns known here: this runs for a million entries a file.
    while (scanner.nextEntry()) {
        const qint64 entry = scanner.entry();
        read(core::colId, id);
        const Excerpt whole = id.whole();
        m_id = whole;
        m_quotedFor = -1;
        checkEntryNumber(entry, id);
        skip(core::colHandle);
        skip(core::colGroups);
        skip(core::colRealName);
        read(core::colCountry, sample);
        checkCountry(entry, sample);
        skip(core::colTitle);
        read(core::colDate, sample);
        checkDate(entry, sample);
        skip(core::colRemarks);
    }
}

void CatalogueChecker::report(qint64 entry, const QString &what)
{
    if (entry >= 0)
        finding(entry);
    m_out.write(formats::shownText(what).toUtf8());
    finish();
}

formats::Output &CatalogueChecker::finding(qint64 entry)
{
    // Written straight out, piece by piece: a catalogue numbered in a form of its own has a
    // finding on every entry.
    char number[24];
    const auto written = std::to_chars(std::begin(number), std::end(number), entry + 1);
    m_out.write("entry ");
    m_out.write(number, written.ptr - number);
    m_out.write(" (");
    if (m_quotedFor != entry) {
        struct Bytes
        {
            QuotedId &quoted;
            void write(const char *data, qsizetype size)
            {
                std::memcpy(quoted.bytes.data() + quoted.size, data, static_cast<size_t>(size));
                quoted.size += size;
            }
        } into{m_quotedId};
        m_quotedId.size = 0;
        formats::appendQuoted(into, m_id.head, m_id.size, m_shown);
        m_quotedFor = entry;
    }
    m_out.write(m_quotedId.bytes.data(), m_quotedId.size);
    m_out.write("): ");
    return m_out;
}

void CatalogueChecker::finish()
{
    ++m_findings;
    m_out.write('\n');
}

void CatalogueChecker::quote(Excerpt text)
{
    formats::appendQuoted(m_out, text.head, text.size, m_shown);
}

CatalogueChecker::Excerpt CatalogueChecker::keptPart(qint64 entry, int column, const Sample &text)
{
    const Excerpt whole = text.whole();
    const qint64 zero = text.firstZero();
    if (zero < 0)
        return whole;
    finding(entry).write(core::columnTitles[static_cast<size_t>(column)]);
    m_out.write(' ');
    quote(whole);
    m_out.write(" holds a zero byte; the program keeps the text before it");
    finish();
    return {whole.head.first(std::min<qint64>(whole.head.size(), zero)), zero};
}

void CatalogueChecker::checkEntryNumber(qint64 entry, const Sample &sample)
{
    // Entry numbers are short; a longer text is none.
    constexpr qint64 longestNumber = 11;
    Excerpt id = sample.whole();
    qint64 value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
    if (value < 0) {
        id = keptPart(entry, core::colId, sample);
        m_id = id;
        m_quotedFor = -1;
        value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
        if (value < 0) {
            finding(entry).write("ID ");
            // The ID's quoted, as the line begins with it.
            m_out.write(m_quotedId.bytes.data(), m_quotedId.size);
            m_out.write(" is not an entry number of the form #NNNNN");
            finish();
        }
    }
    if (id.size == 0)
        return;

    qint64 first = -1;
    if (value >= 0 && value < m_numbers->bound()) {
        const qint64 firstEntry = m_numbers->firstOf(value, entry);
        if (firstEntry != entry)
            first = firstEntry;
    } else {
        const qint64 firstEntry = firstOfOther(entry, id, sample);
        if (firstEntry != entry)
            first = firstEntry;
    }
    if (first >= 0) {
        char number[24];
        const auto written = std::to_chars(std::begin(number), std::end(number), first + 1);
        finding(entry).write("the entry number repeats that of entry ");
        m_out.write(number, written.ptr - number);
        finish();
    }
}

qint64 CatalogueChecker::firstOfOther(qint64 entry, Excerpt id, const Sample &sample)
{
    // A long ID's key is its digest and length.
    if (!id.isWhole())
        return m_otherIds->firstOf(sample.digestKey(), entry);
    // A text and up to nine digits: the number in one of the few forms of their own.
    const QByteArrayView text = id.head;
    qsizetype digits = 0;
    qint64 number = 0;
    while (digits < text.size() && digits < 10) {
        const auto digit =
            static_cast<unsigned>(static_cast<unsigned char>(text[text.size() - 1 - digits]) - '0');
        if (digit > 9)
            break;
        ++digits;
    }
    if (digits > 0 && digits <= 9) {
        for (qsizetype i = text.size() - digits; i < text.size(); ++i)
            number = number * 10 + (text[i] - '0');
        const QByteArrayView before = text.first(text.size() - digits);
        OwnForm *form = nullptr;
        for (OwnForm &known : m_ownForms) {
            if (known.key.size() == before.size() + 1 &&
                known.key.back() == static_cast<char>(digits) &&
                std::memcmp(known.key.constData(), before.data(), size_t(before.size())) == 0) {
                form = &known;
                break;
            }
        }
        if (!form && m_ownForms.size() < ownForms) {
            form =
                &m_ownForms.emplace_back(OwnForm{before.toByteArray() + static_cast<char>(digits),
                                                 FirstEntries(m_numbers->bound(), m_entries)});
        }
        if (form && number < form->firsts.bound())
            return form->firsts.firstOf(number, entry);
    }
    return m_otherIds->firstOf(text, entry);
}

void CatalogueChecker::checkCountry(qint64 entry, const Sample &sample)
{
    const Excerpt whole = sample.whole();
    if (whole.isWhole() && lookupOf<core::countryNames>().indexOf(whole.head) >= 0)
        return;
    const Excerpt country = keptPart(entry, core::colCountry, sample);
    if (!country.isWhole() || lookupOf<core::countryNames>().indexOf(country.head) < 0) {
        finding(entry).write("Country ");
        quote(country);
        m_out.write(" is not in the country list");
        finish();
    }
}

void CatalogueChecker::checkDate(qint64 entry, const Sample &sample)
{
    const Excerpt whole = sample.whole();
    QStringList problems = whole.isWhole() ? dateProblems(whole.head)
                                           : QStringList{QStringLiteral("not a date of the form "
                                                                        "YYYY/MM/DD")};
    if (problems.isEmpty())
        return;
    const Excerpt kept = keptPart(entry, core::colDate, sample);
    if (kept.size != whole.size)
        problems = kept.isWhole()
                       ? dateProblems(kept.head)
                       : QStringList{QStringLiteral("not a date of the form YYYY/MM/DD")};
    if (!problems.isEmpty()) {
        finding(entry).write("Date ");
        quote(kept);
        m_out.write(": ");
        m_out.write(problems.join(QStringLiteral(", ")).toUtf8());
        finish();
    }
}

} // namespace cli
