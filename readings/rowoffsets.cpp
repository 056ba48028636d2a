#include "readings/rowoffsets.h"

namespace readings {

void RowOffsets::note(qint64 row, qint64 offset)
{
    if (offset < 0)
        m_usable = false;
    if (m_usable && row % stride == 0)
        m_offsets.push_back(offset);
}

void RowOffsets::noteEnd(qint64 rows, qint64 offset)
{
    // A count of whole ranges ends where the next range would begin: noted already.
    if (rows % stride != 0) {
        if (offset < 0)
            m_usable = false;
        if (m_usable)
            m_offsets.push_back(offset);
    }
}

} // namespace readings
