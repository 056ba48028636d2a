#pragma once

// Catalogue bytes for the document's tests: a known file, a file's bytes, the rows' bytes.

#include "core/rowmodel.h"
#include "support/cataloguebytes.h"
#include "support/files.h"

#include <QByteArray>
#include <QString>

// One row: #00001, abc, three empty texts, xyz, 1997/05/-- and an empty text; 34 bytes.
inline const QByteArray workedExample = QByteArray::fromHex("01000000"
                                                            "06233030303031"
                                                            "03616263"
                                                            "000000"
                                                            "0378797a"
                                                            "0a313939372f30352f2d2d"
                                                            "00");

// The catalogue file the rows make, in list order.
inline QByteArray catalogueOf(const core::RowModel &rows)
{
    QList<cataloguebytes::Row> cells;
    for (int r = 0; r < rows.count(); ++r) {
        cataloguebytes::Row texts;
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            texts.append(rows.cellText(r, c).toByteArray());
        cells.append(texts);
    }
    return cataloguebytes::file(cells);
}
