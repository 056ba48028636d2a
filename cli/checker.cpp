#include "cli/checker.h"

#include "cli/cataloguescanner.h"
#include "core/codepage.h"
#include "core/coverdate.h"
#include "core/entrynumber.h"
#include "core/valuetables.h"
#include "formats/fields.h"
#include "formats/output.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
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
    std::string digestKey() const
    {
        const QByteArray key = QByteArray::number(m_hashed) + ':' + m_hash.result();
        return key.toStdString();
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

CatalogueChecker::CatalogueChecker(formats::Output &out, const core::CodePage &codePage)
    : m_out(out), m_codePage(codePage)
{}

void CatalogueChecker::begin(qint32 count, qint64 room)
{
    const qint64 numbers = std::clamp<qint64>(count, 0, std::max<qint64>(room, 0)) + denseMargin;
    m_numberBound = numbers;
    m_seen.assign(static_cast<size_t>((numbers + 63) / 64), 0);
    m_firstSeen.reserve(static_cast<size_t>(std::min<qint64>(numbers, std::max(count, 0))));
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
        m_id.assign(whole.head.data(), static_cast<size_t>(whole.head.size()));
        m_idSize = whole.size;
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
    ++m_findings;
    QString line;
    if (entry >= 0)
        line = QStringLiteral("entry %1 (%2): ")
                   .arg(entry + 1)
                   .arg(quoted({QByteArrayView(m_id.data(), qsizetype(m_id.size())), m_idSize}));
    line += what;
    line += QLatin1Char('\n');
    m_out.write(line.toUtf8());
}

QString CatalogueChecker::quoted(Excerpt text) const
{
    // One byte is one character in the code page.
    constexpr qsizetype shownCharacters = 60;
    const bool cut = text.size > shownCharacters;
    QString shown =
        m_codePage.toUnicode(text.head.first(std::min(text.head.size(), shownCharacters)));
    shown.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    shown.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    shown.replace(QChar(0), QLatin1String("\\0"));
    if (cut)
        return QLatin1Char('"') + shown + QStringLiteral(u"…\" (%1 bytes)").arg(text.size);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

CatalogueChecker::Excerpt CatalogueChecker::keptPart(qint64 entry, int column, const Sample &text)
{
    const Excerpt whole = text.whole();
    const qint64 zero = text.firstZero();
    if (zero < 0)
        return whole;
    report(entry, QStringLiteral("%1 %2 holds a zero byte; the program keeps the text before it")
                      .arg(formats::columnTitle(column), quoted(whole)));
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
        m_id.assign(id.head.data(), static_cast<size_t>(id.head.size()));
        m_idSize = id.size;
        value = id.size <= longestNumber ? core::entryNumberValue(id.head).value_or(-1) : -1;
        if (value < 0)
            report(
                entry,
                QStringLiteral("ID %1 is not an entry number of the form #NNNNN").arg(quoted(id)));
    }
    if (id.size == 0)
        return;

    qint64 first = -1;
    if (value >= 0 && value < m_numberBound) {
        const auto number = static_cast<size_t>(value);
        quint64 &word = m_seen[number / 64];
        const quint64 bit = quint64(1) << (number % 64);
        const auto at = static_cast<qint32>(entry); // entries are fewer than 2^31
        if (!(word & bit)) {
            word |= bit;
            if (m_firstByNumber.empty())
                m_firstSeen.push_back({static_cast<qint32>(number), at});
            else
                m_firstByNumber[number] = at;
        } else {
            if (m_firstByNumber.empty()) {
                // The first repeat: the first entries are looked up by number from now on.
                m_firstByNumber.resize(static_cast<size_t>(m_numberBound));
                for (const FirstSeen &seen : m_firstSeen)
                    m_firstByNumber[static_cast<size_t>(seen.number)] = seen.entry;
                m_firstSeen = {};
            }
            first = m_firstByNumber[number];
        }
    } else {
        auto &firsts = id.isWhole() ? m_firstByText : m_firstByDigest;
        const auto [where, inserted] = firsts.try_emplace(
            id.isWhole() ? std::string(id.head.data(), static_cast<size_t>(id.head.size()))
                         : sample.digestKey(),
            entry);
        if (!inserted)
            first = where->second;
    }
    if (first >= 0)
        report(entry, QStringLiteral("the entry number repeats that of entry %1").arg(first + 1));
}

void CatalogueChecker::checkCountry(qint64 entry, const Sample &sample)
{
    const Excerpt whole = sample.whole();
    if (whole.isWhole() && lookupOf<core::countryNames>().indexOf(whole.head) >= 0)
        return;
    const Excerpt country = keptPart(entry, core::colCountry, sample);
    if (!country.isWhole() || lookupOf<core::countryNames>().indexOf(country.head) < 0)
        report(entry, QStringLiteral("Country %1 is not in the country list").arg(quoted(country)));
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
    if (!problems.isEmpty())
        report(
            entry,
            QStringLiteral("Date %1: %2").arg(quoted(kept), problems.join(QStringLiteral(", "))));
}

} // namespace cli
