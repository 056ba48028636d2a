/*
 * Walks entries column by column; readCount comes first, since with m_count still zero readAll
 * would read nothing.
 */
#include "readings/cataloguescanner.h"

#include "core/rowmodel.h"

namespace readings {

qint32 CatalogueScanner::readCount()
{
    m_count = m_archive.readInt32();
    m_countRead = true;
    return m_count;
}

void CatalogueScanner::readAll()
{
    while (nextEntry()) {
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            read(c);
    }
}

} // namespace readings
