#pragma once

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/rowmodel.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>

// What the fuzz targets share: pinning the code page, comparing the rows two reads gave, and
// the bytes the save writes of rows.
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

// The catalogue the save writes of `rows`.
inline QByteArray storedBytes(const core::RowModel &rows)
{
    QByteArray data;
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    core::Archive archive(device, core::Archive::Mode::store, QStringLiteral("fuzz.cat"));
    storeCatalogue(archive, rows);
    archive.Close();
    return data;
}

} // namespace fuzz
