#pragma once

#include <QList>
#include <QRect>
#include <QtGlobal>

namespace core {

// The main window's outer rectangle, remembered in a 16-byte file between runs: left edge, top
// edge, width and height, each a 32-bit signed little-endian integer, nothing else.
class CFrameGeometry
{
public:
    CFrameGeometry() = default;
    virtual ~CFrameGeometry() = default;

    // Reads the file named by m_pszFileName, creating it empty when it does not exist. Only the
    // fields its bytes cover whole take values from it; the others keep what they held. When it
    // can be neither opened nor created, m_cy becomes 1000 and nothing else changes.
    void Load();
    // Writes the four fields over the file; nothing happens when it cannot be opened.
    void Save() const;
    // From the window's outer rectangle: the position, and the size.
    void UpdatePosition(const QRect &outer);
    void UpdateSize(const QRect &outer);

    qint32 m_x = 0;
    qint32 m_y = 0;
    qint32 m_cx = 0;
    qint32 m_cy = 0;
    const char *m_pszFileName = nullptr;
};

// The smallest window worth showing (a menu, a toolbar and a few rows) and the largest a window
// can be.
inline constexpr QSize minimumUsableFrameSize(200, 150);
inline constexpr int maximumFrameExtent = 16777215;

// Whether the record's rectangle is one to create the window with: from the smallest usable size
// to the largest possible one, and not wholly off every one of `screens`. The fields may hold
// anything a file held, so nothing here can overflow.
bool isUsableFrameRect(const CFrameGeometry &geometry, const QList<QRect> &screens);

} // namespace core
