#pragma once

#include "framework/dialogtemplate.h"

#include <QFont>
#include <QList>
#include <QRect>

class QDialog;
class QWidget;

namespace framework {

// Dialog units of a font in pixels, counted as the desktop platform counts them: the average
// width of the letters A-Z and a-z, rounded, and the font's height. A template laid out in these
// units keeps its proportions at any font size.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont &font);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;

    // Horizontal pixels laid out for the platform's 8-point dialog font, whose horizontal base
    // is 6 pixels, at this font instead: the same proportions, rounded as dialog units are.
    static constexpr int platformBaseX = 6;
    int fromPlatformPixelsX(int pixels) const;

private:
    int m_baseX;
    int m_baseY;
};

// Stands in for a template's font that the system lacks ("MS Sans Serif" on Linux). Its texts
// are narrow for their average letter, so every text of a template fits the rectangle that the
// platform's dialog font gave it; Debian packages it as fonts-crosextra-carlito.
inline constexpr const char *substituteDialogFamily = "Carlito";

// The template's font; when the system does not have it, the substitute family, or else the
// application's font, at the template's size.
QFont dialogFont(const DialogTemplate &dialogTemplate);

// Gives `dialog` the template's font, frame and size and creates its controls with their tab
// order as listed; a control inside a group box's frame becomes the box's child, at the same
// place in the dialog, and the children stand in the tab order for a screen reader. Returns the
// controls in the template's order.
QList<QWidget *> buildDialog(QDialog &dialog, const DialogTemplate &dialogTemplate);

// The control that a template gave `id`, or nullptr.
QWidget *dialogItem(const QWidget &dialog, int id);
// The template id of a control, -1 when it has none.
int dialogItemId(const QWidget &control);

} // namespace framework
