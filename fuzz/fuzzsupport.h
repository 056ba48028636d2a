#pragma once

#include "core/rowmodel.h"

#include <cstdlib>

// What both fuzz targets need: pinning the code page, and comparing the rows two reads gave.
namespace fuzz {

// Texts convert through the code page; pinned so that runs are repeatable.
inline void pinCodePage()
{
    setenv("TEMBROLIA_CODEPAGE", "windows-1252", 1);
}

inline bool sameRows(const core::RowModel &a, const core::RowModel &b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        for (int c = 0; c < core::RowModel::cellCount; ++c) {
            if (a.cellText(i, c) != b.cellText(i, c))
                return false;
        }
    }
    return true;
}

} // namespace fuzz
