/*
 * Keeps the main window's place and size in a 16-byte file of four little-endian 32-bit numbers:
 * x, y, width, height. Load() and Save() must agree on that order. Load() takes the numbers as
 * they come; isUsableFrameRect() is the separate test of whether they suit the present screens.
 */
#include "core/framegeometry.h"

#include <QtEndian>

#include <array>
#include <fstream>

namespace core {

void CFrameGeometry::Load()
{
    std::ifstream in(m_pszFileName, std::ios::binary);
    if (!in.is_open()) {
        // Appending creates a missing file and leaves an existing one alone.
        std::ofstream(m_pszFileName, std::ios::binary | std::ios::app);
        in.open(m_pszFileName, std::ios::binary);
    }
    if (!in.is_open() || !in) {
        m_cy = 1000;
        return;
    }

    std::array<char, 16> bytes{};
    in.read(bytes.data(), bytes.size());
    const std::streamsize read = in.gcount();
    qint32 *fields[] = {&m_x, &m_y, &m_cx, &m_cy};
    // Only fields read whole are set: 10 bytes give x and y, and an empty file changes nothing.
    for (std::streamsize i = 0; i < 4 && (i + 1) * 4 <= read; ++i)
        *fields[i] = qFromLittleEndian<qint32>(bytes.data() + i * 4);
}

void CFrameGeometry::Save() const
{
    std::ofstream out(m_pszFileName, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return;
    std::array<char, 16> bytes{};
    const qint32 fields[] = {m_x, m_y, m_cx, m_cy};
    for (size_t i = 0; i < 4; ++i)
        qToLittleEndian<qint32>(fields[i], bytes.data() + i * 4);
    out.write(bytes.data(), bytes.size());
}

void CFrameGeometry::UpdatePosition(const QRect &outer)
{
    m_x = outer.left();
    m_y = outer.top();
}

void CFrameGeometry::UpdateSize(const QRect &outer)
{
    m_cx = outer.width();
    m_cy = outer.height();
}

bool isUsableFrameRect(const CFrameGeometry &geometry, const QList<QRect> &screens)
{
    if (geometry.m_cx < minimumUsableFrameSize.width() ||
        geometry.m_cy < minimumUsableFrameSize.height() || geometry.m_cx > maximumFrameExtent ||
        geometry.m_cy > maximumFrameExtent)
        return false;
    // In 64 bits, since a stored position near the 32-bit limit plus the width would overflow.
    const qint64 left = geometry.m_x;
    const qint64 top = geometry.m_y;
    const qint64 right = left + geometry.m_cx; // one past the last column
    const qint64 bottom = top + geometry.m_cy;
    for (const QRect &screen : screens) {
        // One shared pixel is enough; edges that merely touch do not count. Without screens the
        // answer is false.
        if (left < qint64(screen.left()) + screen.width() && right > screen.left() &&
            top < qint64(screen.top()) + screen.height() && bottom > screen.top())
            return true;
    }
    return false;
}

} // namespace core
