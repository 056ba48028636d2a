#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <random>
#include <vector>

namespace core {
class RowModel;
}

// Catalogues for benchmarks: the same seed gives the same rows on every machine. Authors repeat
// (many covers each), countries and dates come from the form's value tables, and remarks are
// mostly empty, as in a catalogue kept by hand.
class CatalogueGenerator
{
public:
    explicit CatalogueGenerator(quint32 seed = 1997);

    // The eight texts of entry `number`; the ID reads as the program issues it.
    QByteArrayList entry(qint32 number);
    // Appends `count` entries numbered 1 to count, in a shuffled order as a catalogue saved
    // after sorting by another column stands.
    void fill(core::RowModel &rows, qint32 count);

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
    QByteArray words(int count);
    QByteArray date();

    std::mt19937 m_engine;
    std::vector<Author> m_authors;
};
