#pragma once

#include <QtGlobal>

namespace core {
class RowModel;
}

// The view that holds the catalogue's rows, as the document reaches it: the rows, and the
// entry-number counter that a read sets going again after the rows it found.
class CCatalogueView
{
public:
    virtual core::RowModel &CatalogueRows() = 0;
    virtual qint32 &NextNumberCounter() = 0;

protected:
    ~CCatalogueView() = default;
};
