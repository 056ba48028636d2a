#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace core {

class RowModel;

// The highest number the numbering resumes after: the item form never issues more.
inline constexpr qint32 highestCarriedNumber = 9'999'999;

// The number an entry number text carries when it is "#" and digits, such as 42 for #00042;
// none for any other text or for a number above highestCarriedNumber.
std::optional<qint32> CarriedNumber(QByteArrayView id);

// The number the next entry gets once `rows` have been read from a catalogue that stored
// `storedCount`: the larger of the stored count plus 1 and one more than the highest number an
// ID of the rows carries. Numbers already given are not issued again even after deletions.
qint32 ResumedNextNumber(qint32 storedCount, const RowModel &rows);

} // namespace core
