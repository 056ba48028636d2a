/*
 * Makes pseudo-random cover rows in one of two profiles. The constructor first draws a table of
 * authors; entry then picks an author and adds a title, a date and remarks, and fill appends such
 * entries to a RowModel in shuffled order. These texts share one sequence, m_engine, so adding,
 * dropping or moving a draw shifts what follows it. Rewritten duplicates draw from m_variants
 * instead. Foreign IDs and the duplicate share must be set before the rows they are meant for are
 * made.
 */
#include "bench/cataloguegen.h"

#include "core/columns.h"

#include "core/entrynumber.h"
#include "core/rowmodel.h"
#include "core/valuetables.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char *, 24> syllables = {
    "ka", "ro", "mi", "te", "zor", "lin", "da",  "vex", "qu", "an", "el",  "tri",
    "ad", "os", "fu", "ri", "gon", "sa",  "bel", "nu",  "ix", "po", "lar", "ex"};
constexpr std::array<const char *, 16> givenNames = {
    "Anna",  "Piotr", "Jan",  "Eva",   "Lars",  "Marta", "Tomas", "Ingrid",
    "Pavel", "Sofia", "Erik", "Zofia", "Milan", "Hanna", "Karl",  "Ilona"};
constexpr int authorCount = 5000;
constexpr int groupCount = 800;

// Letters roughly as often as in European texts, the common ones first.
constexpr char letters[] = "eeeeaaaiiioooonnnrrrsssttlllcdumhgpbkvwfzyjx";
// Latin-1 letters as windows-1252 holds them: é ø ß ñ ä ö ü å ç á è í ó ú.
constexpr std::array<char, 14> latin1Letters = {'\xe9', '\xf8', '\xdf', '\xf1', '\xe4',
                                                '\xf6', '\xfc', '\xe5', '\xe7', '\xe1',
                                                '\xe8', '\xed', '\xf3', '\xfa'};
// Word lengths by how often they occur: short ones most.
constexpr std::array<int, 15> wordLengths = {1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10};
constexpr int collectorAuthors = 20000;
constexpr int collectorGroups = 3000;

// Takes no random draw, so switching the ID form leaves the other texts alone. A foreign 42
// becomes CAT-000042; a number of more than six digits is kept whole, as rightJustified pads but
// does not cut.
QByteArray idText(qint32 number, bool foreign)
{
    if (foreign)
        return "CAT-" + QByteArray::number(number).rightJustified(6, '0');
    return core::formatEntryNumber(number, core::numberStyleHash | core::numberStyleZeroFill);
}

// Changes an ASCII small letter only. Callers use it before withLatin1, which may then replace the
// capital with a small accented letter.
void capitalise(QByteArray &text)
{
    if (!text.isEmpty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

} // namespace

// The XOR with a non-zero constant gives m_variants a seed that differs from m_engine's for any
// seed. Filling the author table uses up draws, so even the first entry depends on the table sizes
// and on how authors are made.
CatalogueGenerator::CatalogueGenerator(quint32 seed, Profile profile)
    : m_engine(seed), m_profile(profile), m_variants(seed ^ 0x9e3779b9u)
{
    if (profile == Profile::bench)
        makeBenchAuthors();
    else
        makeCollectorAuthors();
}

// The match is exact, capitals included; on an unknown name *profile keeps its value, so the
// caller's default survives.
bool CatalogueGenerator::profileNamed(const QByteArray &name, Profile *profile)
{
    if (name == "collector")
        *profile = Profile::collector;
    else if (name == "bench")
        *profile = Profile::bench;
    else
        return false;
    return true;
}

void CatalogueGenerator::makeBenchAuthors()
{
    std::vector<QByteArray> groups(groupCount);
    for (QByteArray &group : groups) {
        group = word();
        // No check for an empty text is needed: word gives at least two syllables, all in small
        // ASCII letters.
        group[0] = static_cast<char>(group[0] - 'a' + 'A');
    }
    m_authors.resize(authorCount);
    for (Author &author : m_authors) {
        author.handle = word() + (below(4) == 0 ? QByteArray::number(below(100)) : QByteArray());
        if (below(6) == 0)
            author.handle.prepend('_');
        // None, one or two groups, equally likely; the same group may be drawn twice.
        const quint32 memberships = below(3);
        for (quint32 g = 0; g < memberships; ++g) {
            if (g > 0)
                author.groups += ", ";
            author.groups += groups[below(groupCount)];
        }
        if (below(3) != 0) {
            QByteArray family = word();
            family[0] = static_cast<char>(family[0] - 'a' + 'A');
            author.realName = QByteArray(givenNames[below(givenNames.size())]) + ' ' + family;
        }
        author.country = core::countryNames[below(core::countryNames.size())];
    }
}

QByteArray CatalogueGenerator::word()
{
    QByteArray text;
    // Two to four syllables of two or three letters, so a word has 4 to 12 bytes and is never
    // empty.
    const quint32 parts = 2 + below(3);
    for (quint32 i = 0; i < parts; ++i)
        text += syllables[below(syllables.size())];
    return text;
}

QByteArray CatalogueGenerator::words(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += m_profile == Profile::bench ? word() : collectorWord();
    }
    return text;
}

QByteArray CatalogueGenerator::date()
{
    // Most covers carry a year, fewer a month, fewer still a day.
    const quint32 year = below(8) == 0 ? 0 : 1 + below(core::yearNames.size() - 1);
    // Index 0 stands for an open part, and an open year forces an open month, as an open month
    // does the day. About 88% of dates have a year, 58% a month too (7/8 x 2/3) and 29% a day.
    const quint32 month = year == 0 || below(3) == 0 ? 0 : 1 + below(12);
    // Stopping at 28 makes the day exist in every month without a look at the month's length.
    const quint32 day = month == 0 || below(2) == 0 ? 0 : 1 + below(28);
    return QByteArray(core::yearNames[year]) + '/' + core::monthNames[month] + '/' +
           core::dayNames[day];
}

// The number goes into the ID alone: a second call with the same number draws other texts, since
// the engine has moved on.
QByteArrayList CatalogueGenerator::entry(qint32 number)
{
    if (m_profile == Profile::collector)
        return collectorEntry(number);
    const Author &author = m_authors[below(authorCount)];
    QByteArray title = words(1 + static_cast<int>(below(4)));
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    // Drawn ahead of the date, which is drawn inside the returned list; swapping the two would
    // change the rows for a given seed.
    const QByteArray remarks = below(10) < 7 ? QByteArray() : words(2 + static_cast<int>(below(6)));
    return {idText(number, m_foreignIds),
            author.handle,
            author.groups,
            author.realName,
            author.country,
            title,
            date(),
            remarks};
}

void CatalogueGenerator::fill(core::RowModel &rows, qint32 count)
{
    std::vector<qint32> numbers(static_cast<size_t>(count));
    for (qint32 i = 0; i < count; ++i)
        numbers[static_cast<size_t>(i)] = i + 1;
    // A Fisher-Yates shuffle: each step swaps the last open place with one at or before it, so
    // every number stays in exactly once. Zero or one entry skips the loop.
    for (size_t i = numbers.size(); i > 1; --i)
        std::swap(numbers[i - 1], numbers[below(static_cast<quint32>(i))]);

    core::RowModel::BulkChange bulk(rows);
    for (const qint32 number : numbers) {
        const QByteArrayList texts = entry(number);
        const int row = rows.insertEmptyRow(rows.count());
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            rows.setCellText(row, c, texts[c]);
        // A share of 0 draws nothing from m_variants, and 100 holds for each row that has one
        // before it, as the draw is 0 to 99. Rows already in the model count as earlier ones.
        if (m_duplicateShare > 0 && row > 0 && variantBelow(100) < m_duplicateShare) {
            // The earlier row may itself be a rewritten one, so variants can build on variants.
            // Handle and Title are then rewritten independently, each perhaps in a different way.
            const int earlier = static_cast<int>(variantBelow(static_cast<quint32>(row)));
            for (const int c : {int(core::colHandle), int(core::colTitle)})
                rows.setCellText(row, c, writtenOtherwise(rows.cellText(earlier, c).toByteArray()));
        }
    }
}

// The result can equal the input, for instance when a text already in capitals is put in capitals
// or one without a plain vowel is to get an accent.
QByteArray CatalogueGenerator::writtenOtherwise(QByteArray text)
{
    switch (variantBelow(4)) {
    case 0:
        return text.toUpper();
    case 1:
        return text.toLower();
    case 2: { // an accent on the first plain vowel
        static const QByteArray plain = "aeiouAEIOU";
        // Paired with plain by position, one byte a letter: e is at index 1, so it becomes \xe9.
        // Keep both the same length and order.
        static const QByteArray accented = "\xe1\xe9\xed\xf3\xfc\xc1\xc9\xcd\xd6\xdc";
        for (char &c : text) {
            const qsizetype at = plain.indexOf(c);
            if (at >= 0) {
                c = accented[at];
                break;
            }
        }
        return text;
    }
    default: { // a space or a mark of punctuation somewhere
        // The extra 1 allows a place after the last character and keeps the bound above zero for
        // an empty text.
        const auto at = static_cast<qsizetype>(variantBelow(static_cast<quint32>(text.size()) + 1));
        return text.insert(at, variantBelow(2) == 0 ? " " : (variantBelow(2) == 0 ? "-" : "."));
    }
    }
}

// The collector profile.

QByteArray CatalogueGenerator::collectorWord()
{
    // Repeated table values act as weights: 3 stands in three of 15 places, so a fifth of the
    // words have three letters; the mean is 72 / 15 = 4.8.
    const int length = wordLengths[below(wordLengths.size())];
    QByteArray text(length, Qt::Uninitialized);
    for (char &letter : text)
        letter = letters[below(sizeof letters - 1)];
    return text;
}

// A fifth of the texts carry a letter or two outside ASCII.
QByteArray CatalogueGenerator::withLatin1(QByteArray text)
{
    // An empty text returns before any draw, which also keeps the bound below from being zero.
    if (text.isEmpty() || below(5) != 0)
        return text;
    const quint32 count = 1 + below(2);
    for (quint32 i = 0; i < count; ++i) {
        const auto at = static_cast<qsizetype>(below(static_cast<quint32>(text.size())));
        // Spaces stay, so the word count does. Both picks may hit one place or a space, so a
        // chosen text can end with one letter changed or none.
        if (text[at] != ' ')
            text[at] = latin1Letters[below(latin1Letters.size())];
    }
    return text;
}

void CatalogueGenerator::makeCollectorAuthors()
{
    // Group names of one to five words, some with a number.
    std::vector<QByteArray> groups(collectorGroups);
    for (QByteArray &group : groups) {
        // One or two words come out at 40% each (1/3 x 1/5 + 2/3 x 1/2), and three to five share
        // the other 20%.
        group = words(1 + static_cast<int>(below(3) == 0 ? below(5) : below(2)));
        capitalise(group);
        if (below(8) == 0)
            group += ' ' + QByteArray::number(below(1000));
        group = withLatin1(group);
    }
    m_authors.resize(collectorAuthors);
    for (Author &author : m_authors) {
        // Handles from two letters to a few words run together.
        switch (below(10)) {
        case 0:
            author.handle = collectorWord().left(3).toUpper();
            break;
        case 1:
        case 2:
            author.handle = collectorWord() + '_' + collectorWord();
            break;
        case 3:
            author.handle = collectorWord() + collectorWord() + collectorWord();
            break;
        case 4:
        case 5:
            author.handle = collectorWord() + QByteArray::number(below(2030));
            break;
        default:
            author.handle = collectorWord() + collectorWord();
            break;
        }
        if (below(3) == 0)
            capitalise(author.handle);
        author.handle = withLatin1(author.handle);
        // None to three groups: most collectors in one or none.
        const quint32 pick = below(10);
        // Ten equal picks split into 30% without a group, 40% with one, 20% with two and 10% with
        // three.
        const quint32 memberships = pick < 3 ? 0 : pick < 7 ? 1 : pick < 9 ? 2 : 3;
        for (quint32 g = 0; g < memberships; ++g) {
            if (g > 0)
                author.groups += " / ";
            author.groups += groups[below(collectorGroups)];
        }
        if (below(10) < 7) {
            QByteArray given = collectorWord() + collectorWord();
            QByteArray family = collectorWord() + collectorWord();
            capitalise(given);
            capitalise(family);
            author.realName = withLatin1(given + ' ' + family);
        }
        // Most covers come from a few countries.
        const quint32 country = below(core::countryNames.size()) * below(core::countryNames.size());
        // The product of two picks divided by the table size leans towards the front: two picks
        // halfway down land a quarter down, and roughly 60% fall in the first quarter. The result
        // stays below the size.
        author.country = core::countryNames[country / core::countryNames.size()];
    }
}

// 10% open, 30% a year alone, 25% a year and month, the rest a whole date that exists.
QByteArray CatalogueGenerator::collectorDate()
{
    // Of 20 equal kinds, 0 and 1 are open, 2 to 7 have a year, 8 to 12 a month too, and 13 to 19 a
    // day as well, so a day is never drawn without a month.
    const quint32 kind = below(20);
    if (kind < 2)
        return "----/--/--";
    const quint32 year = 1 + below(core::yearNames.size() - 1);
    const quint32 month = kind < 8 ? 0 : 1 + below(12);
    quint32 day = 0;
    if (kind >= 13) {
        // The year index is turned into a calendar year first. Division by four alone is right
        // from 1901 to 2099; a table reaching further would need the century rule.
        const bool leap = (year + core::firstYear) % 4 == 0;
        const quint32 days = month == 2 ? (leap ? 29 : 28)
                             : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                                     : 31;
        day = 1 + below(days);
    }
    return QByteArray(core::yearNames[year]) + '/' + core::monthNames[month] + '/' +
           core::dayNames[day];
}

QByteArrayList CatalogueGenerator::collectorEntry(qint32 number)
{
    // Some collectors send many covers: a skewed pick.
    const auto authors = static_cast<quint32>(m_authors.size());
    // Two middle picks of 10000 among 20000 authors give 5000, so low places repeat most. The
    // 64-bit product leaves room for tables of more than 65,536 authors.
    const quint64 skewed = quint64(below(authors)) * below(authors) / authors;
    const Author &author = m_authors[static_cast<size_t>(skewed)];
    QByteArray title = words(1 + static_cast<int>(below(6)));
    capitalise(title);
    // Remarks: half empty, the others 2 to 30 words, short ones most.
    QByteArray remarks;
    if (below(2) == 0) {
        // At most 28 x 28 / 28 = 28 extra words, hence 30 in all; two middle picks of 14 give 7,
        // so nine words.
        const quint32 extra = below(29) * below(29) / 28;
        remarks = withLatin1(words(2 + static_cast<int>(extra)));
    }
    // A braced list is evaluated left to right, so the title's accents are drawn before the date.
    return {idText(number, m_foreignIds),
            author.handle,
            author.groups,
            author.realName,
            author.country,
            withLatin1(title),
            collectorDate(),
            remarks};
}
