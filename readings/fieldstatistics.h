#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <span>
#include <vector>

namespace readings {

class CatalogueInput;

// A field whose values stats counts: the text of a column, or a part of it.
struct CountedField
{
    const char *name;
    int column;
    QByteArrayView (*value)(QByteArrayView text);
    bool few; // a few values in any catalogue
    // When not empty, a text holds several values between these bytes, each counted once a
    // row, spaces around it trimmed; a text of no value is none.
    QByteArray separator;
};

// Country, year, group and handle, in the order they are shown.
std::span<const CountedField> countedFields();
// The field of a column's whole text: one of countedFields() where it counts that column
// whole, else one named by the column's JSON key.
const CountedField &fieldOfColumn(int column);

// A value of a field and how often it stands.
struct RankedValue
{
    QByteArray text; // empty for none
    qint64 count = 0;
    qint64 first = 0; // the row it is first seen in
};

// What stats shows of a catalogue: its entries, and of each field the values by count.
struct FieldStatistics
{
    qint64 entries = 0;
    // Of a file, after the last entry its count allows (see RowReader::bytesAfterLastRow).
    qint64 bytesAfterLastEntry = 0;
    // A field each: the `top` values with the highest counts, ties in the sort's order of their
    // texts and then as first seen.
    std::vector<std::vector<RankedValue>> ranked;
};

// Reads every row of `input` once and counts the values of `fields`. A catalogue that does not
// read completely raises DataError, which says where it stops.
FieldStatistics countFieldValues(CatalogueInput &input, std::span<const CountedField *const> fields,
                                 qsizetype top);

} // namespace readings
