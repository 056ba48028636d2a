#include "bench/cataloguegen.h"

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

} // namespace

CatalogueGenerator::CatalogueGenerator(quint32 seed) : m_engine(seed)
{
    std::vector<QByteArray> groups(groupCount);
    for (QByteArray &group : groups) {
        group = word();
        group[0] = static_cast<char>(group[0] - 'a' + 'A');
    }
    m_authors.resize(authorCount);
    for (Author &author : m_authors) {
        author.handle = word() + (below(4) == 0 ? QByteArray::number(below(100)) : QByteArray());
        if (below(6) == 0)
            author.handle.prepend('_');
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
        text += word();
    }
    return text;
}

QByteArray CatalogueGenerator::date()
{
    // Most covers carry a year, fewer a month, fewer still a day.
    const quint32 year = below(8) == 0 ? 0 : 1 + below(core::yearNames.size() - 1);
    const quint32 month = year == 0 || below(3) == 0 ? 0 : 1 + below(12);
    const quint32 day = month == 0 || below(2) == 0 ? 0 : 1 + below(28);
    return QByteArray(core::yearNames[year]) + '/' + core::monthNames[month] + '/' +
           core::dayNames[day];
}

QByteArrayList CatalogueGenerator::entry(qint32 number)
{
    const Author &author = m_authors[below(authorCount)];
    QByteArray title = words(1 + static_cast<int>(below(4)));
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    const QByteArray remarks = below(10) < 7 ? QByteArray() : words(2 + static_cast<int>(below(6)));
    return {core::formatEntryNumber(number, core::numberStyleHash | core::numberStyleZeroFill),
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
    for (size_t i = numbers.size(); i > 1; --i)
        std::swap(numbers[i - 1], numbers[below(static_cast<quint32>(i))]);

    core::RowModel::BulkChange bulk(rows);
    for (const qint32 number : numbers) {
        const QByteArrayList texts = entry(number);
        const int row = rows.insertEmptyRow(rows.count());
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            rows.setCellText(row, c, texts[c]);
    }
}
