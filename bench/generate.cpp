// Writes a deterministic catalogue of N rows with texts like a collector's, and the same rows as
// tab-separated lines (no header) for tools that read text.
//
//   generate N CATALOGUE TSV [SEED]

#include "form/valuetables.h"
#include "list/entrynumber.h"
#include "platform/archive.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// splitmix64: the same numbers on every machine and library, unlike std's distributions.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T> const T &pick(const std::vector<T> &pool)
    {
        return pool[static_cast<size_t>(below(static_cast<int>(pool.size())))];
    }

private:
    quint64 m_state;
};

const std::vector<const char *> syllables = {"ka",  "zo",  "ri", "mex", "tor", "vi", "lan", "dra",
                                             "sy",  "nox", "pi", "quo", "ber", "fu", "gal", "hy",
                                             "jin", "kr",  "lu", "mor", "nek", "os", "pax", "ru",
                                             "sha", "tek", "ul", "vor", "wix", "xe", "yor", "zan"};
const std::vector<const char *> words = {
    "Dream",   "Night",  "Silicon", "Crystal", "Shadow", "Echo",    "Pixel",    "Storm",
    "Digital", "Fire",   "Ice",     "Cyber",   "Neon",   "Magic",   "Vision",   "Future",
    "Sound",   "Light",  "Chaos",   "Order",   "Galaxy", "Ocean",   "Thunder",  "Mirror",
    "Phantom", "Spirit", "Velvet",  "Iron",    "Golden", "Silent",  "Broken",   "Hidden",
    "Lost",    "Last",   "First",   "Endless", "Frozen", "Burning", "Electric", "Cosmic"};
const std::vector<const char *> groupNouns = {"Crew",  "Design", "Inc",  "Productions", "Team",
                                              "Force", "Squad",  "Labs", "Arts",        "Society"};
const std::vector<const char *> firstNames = {
    "Anna",  "Jan",     "Peter",  "Marek", "Tomas", "Eva",   "Lars", "Sören", "Jürgen", "Zoltán",
    "Piotr", "Kristóf", "Hélène", "Jörg",  "Björn", "Mikko", "Ola",  "Luca",  "Pablo",  "John"};
const std::vector<const char *> lastNames = {
    "Nowak",  "Novák", "Kovács", "Müller",  "Schmidt",  "Larsen", "Johansson", "Virtanen", "Rossi",
    "García", "Smith", "Dubois", "Horváth", "Svensson", "Jensen", "Berg",      "Fischer"};
const std::vector<const char *> remarks = {"rare",
                                           "signed copy",
                                           "damaged corner",
                                           "reprint",
                                           "from the archive",
                                           "second edition",
                                           "mint",
                                           "bought at the party",
                                           "traded",
                                           "unreleased",
                                           "promo",
                                           "see also the sequel"};

QByteArray latin1(const char *utf8)
{
    // The pools hold a few Western European letters; the catalogue holds windows-1252 bytes.
    return QString::fromUtf8(utf8).toLatin1();
}

QByteArray capitalised(QByteArray text)
{
    if (!text.isEmpty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::vector<QByteArray> makeHandles(Random &random, int count)
{
    std::vector<QByteArray> handles;
    for (int i = 0; i < count; ++i) {
        QByteArray handle;
        const int parts = 1 + random.below(3);
        for (int p = 0; p < parts; ++p)
            handle += syllables[static_cast<size_t>(random.below(int(syllables.size())))];
        if (random.chance(40))
            handle = capitalised(handle);
        if (random.chance(10))
            handle = handle.toUpper();
        if (random.chance(5))
            handle.prepend('_');
        if (random.chance(15))
            handle += QByteArray::number(random.below(100));
        handles.push_back(handle);
    }
    return handles;
}

std::vector<QByteArray> makeGroups(Random &random, int count)
{
    std::vector<QByteArray> groups;
    for (int i = 0; i < count; ++i) {
        QByteArray group = random.pick(words);
        if (random.chance(60))
            group += QByteArray(" ") + random.pick(groupNouns);
        groups.push_back(group);
    }
    return groups;
}

QByteArray makeDate(Random &random)
{
    const int year = random.chance(10) ? 0 : 1 + random.below(21);
    const int month = random.chance(15) ? 0 : 1 + random.below(12);
    int days = 31;
    if (month == 2)
        days = (year + firstYear) % 4 == 0 ? 29 : 28;
    else if (month == 4 || month == 6 || month == 9 || month == 11)
        days = 30;
    const int day = random.chance(25) ? 0 : 1 + random.below(days);
    return QByteArray(yearNames[size_t(year)]) + '/' + monthNames[size_t(month)] + '/' +
           dayNames[size_t(day)];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: generate N CATALOGUE TSV [SEED]\n");
        return 2;
    }
    const qint32 n = std::atoi(argv[1]);
    const quint64 seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1989;
    Random random(seed);
    const std::vector<QByteArray> handles = makeHandles(random, 5000);
    const std::vector<QByteArray> groups = makeGroups(random, 800);

    QFile catalogue(QString::fromLocal8Bit(argv[2]));
    QFile tsv(QString::fromLocal8Bit(argv[3]));
    if (!catalogue.open(QIODevice::WriteOnly) || !tsv.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "generate: cannot write the output files\n");
        return 1;
    }
    try {
        platform::Archive archive(catalogue, platform::Archive::Mode::store, catalogue.fileName());
        archive.writeInt32(n);
        QByteArray line;
        for (qint32 i = 0; i < n; ++i) {
            std::array<QByteArray, 8> cells;
            cells[0] = FormatEntryNumber(i + 1, numberStyleHash | numberStyleZeroFill);
            cells[1] = random.pick(handles);
            const int groupCount = random.chance(30) ? 0 : random.chance(80) ? 1 : 2;
            for (int g = 0; g < groupCount; ++g)
                cells[2] += (g ? ", " : "") + random.pick(groups);
            if (!random.chance(40))
                cells[3] = latin1(random.pick(firstNames)) + ' ' + latin1(random.pick(lastNames));
            cells[4] = countryNames[static_cast<size_t>(random.below(int(countryNames.size())))];
            const int titleWords = 1 + random.below(4);
            for (int w = 0; w < titleWords; ++w)
                cells[5] += (w ? " " : "") + QByteArray(random.pick(words));
            cells[6] = makeDate(random);
            if (random.chance(35))
                cells[7] = random.pick(remarks);

            line.clear();
            for (int c = 0; c < 8; ++c) {
                archive.writeText(cells[size_t(c)]);
                if (c)
                    line += '\t';
                line += cells[size_t(c)];
            }
            line += '\n';
            if (tsv.write(line) != line.size())
                throw std::runtime_error("tsv");
        }
        archive.Close();
    } catch (...) {
        std::fprintf(stderr, "generate: writing failed\n");
        return 1;
    }
    return 0;
}
