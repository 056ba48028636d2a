#pragma once

#include "core/columns.h"
#include "core/rowmodel.h"

#include <QByteArrayView>

#include <array>

namespace formats {

// One row's eight texts, in column order, wherever they lie.
using RowTexts = std::array<QByteArrayView, core::columnCount>;

inline RowTexts textsOf(const core::RowModel &rows, int row)
{
    RowTexts texts;
    for (int c = 0; c < core::columnCount; ++c)
        texts[static_cast<size_t>(c)] = rows.cellText(row, c);
    return texts;
}

} // namespace formats
