/*
 * Moves the position before each read, so a read that throws leaves entry and column on the text
 * that failed.
 */
#include "cli/cataloguescanner.h"

#include "platform/archive.h"
#include "platform/rowmodel.h"

namespace cli {

qint32 CatalogueScanner::readCount()
{
    m_count = m_archive.readInt32();
    m_entry = 0;
    // One before the first column, as next() steps first.
    m_column = -1;
    return m_count;
}

bool CatalogueScanner::next(QByteArrayView *text)
{
    if (++m_column == platform::RowModel::cellCount) {
        m_column = 0;
        ++m_entry;
    }
    if (m_entry >= m_count)
        return false;
    *text = m_archive.readTextView();
    return true;
}

} // namespace cli
