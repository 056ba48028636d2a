#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <random>
#include <vector>

namespace core {
class RowModel;
}

// Catalogues for benchmarks: the same seed gives the same rows on every machine. Authors repeat
// (many covers each), countries and dates come from the form's value tables.
class CatalogueGenerator
{
public:
    enum class Profile
    {
        // As a collector's catalogue stands: handles and groups of many lengths (up to three
        // groups a row, joined by " / "), a real name in 70% of rows, Latin-1 letters in about a
        // fifth of the texts, titles of 1 to 6 words, remarks in half the rows (2 to 30 words),
        // dates partly open; about 113 bytes a row.
        collector,
        // The bench's first rows: short syllable words, remarks mostly empty.
        bench,
    };

    explicit CatalogueGenerator(quint32 seed = 1997, Profile profile = Profile::collector);

    // IDs in a form the numbering never makes ("CAT-" and digits), so that `check` finds one
    // fault on every row.
    void setForeignIds(bool foreign) { m_foreignIds = foreign; }
    // `percent` of the rows (0 to 100) the same cover as an earlier row under their own number:
    // that row's Handle and Title in other case, accents or spacing. The other texts, and every
    // text with none, are those the generator gives without.
    void setDuplicateShare(quint32 percent) { m_duplicateShare = percent; }

    // The eight texts of entry `number`; the ID reads as the program issues it.
    QByteArrayList entry(qint32 number);
    // Appends `count` entries numbered 1 to count, in a shuffled order as a catalogue saved
    // after sorting by another column stands.
    void fill(core::RowModel &rows, qint32 count);

    // "collector" or "bench"; false for another name.
    static bool profileNamed(const QByteArray &name, Profile *profile);

private:
    struct Author
    {
        QByteArray handle;
        QByteArray groups;
        QByteArray realName;
        QByteArray country;
    };

    quint32 below(quint32 bound) { return static_cast<quint32>(m_engine() % bound); }
    QByteArray word();
    // Words of the profile, one space between.
    QByteArray words(int count);
    QByteArray date();
    void makeBenchAuthors();

    // The collector profile.
    void makeCollectorAuthors();
    QByteArray collectorWord();
    QByteArray collectorDate();
    QByteArray withLatin1(QByteArray text);
    QByteArrayList collectorEntry(qint32 number);

    // A text written another way that folds the same: its case, an accent, its spacing.
    QByteArray writtenOtherwise(QByteArray text);
    quint32 variantBelow(quint32 bound) { return static_cast<quint32>(m_variants() % bound); }

    std::mt19937 m_engine;
    Profile m_profile;
    bool m_foreignIds = false;
    quint32 m_duplicateShare = 0;
    std::mt19937 m_variants; // apart from m_engine, so that the other rows stay as they are
    std::vector<Author> m_authors;
};
