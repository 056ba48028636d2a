#include "frame/aboutdialog.h"

#include "platform/document.h"
#include "res/images.h"
#include "res/resource.h"
#include "res/shell.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {

// Dialog units to pixels from the font's average character width and height, the way dialog
// templates are measured. The About box has four controls at fixed places, so it converts them
// here; once platform/ has a dialog-template builder (the item form needs one), the box can be
// built by it instead.
class DialogUnits
{
public:
    explicit DialogUnits(const QFontMetrics &metrics)
        : m_baseX((metrics.horizontalAdvance(
                       QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                       26 +
                   1) /
                  2),
          m_baseY(metrics.height())
    {}

    int x(int units) const { return units * m_baseX / 4; }
    int y(int units) const { return units * m_baseY / 8; }
    QRect rect(int ux, int uy, int ucx, int ucy) const
    {
        return QRect(x(ux), y(uy), x(ucx), y(ucy));
    }

private:
    int m_baseX;
    int m_baseY;
};

} // namespace

CAboutDialog::CAboutDialog(QWidget *owner)
    : QDialog(owner ? owner : platform::Document::mainWindow(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    const res::AboutTemplate *resource = res::FindAboutTemplate(IDD_ABOUTBOX);
    if (!resource)
        return;
    // The template names a font of the platform it was drawn for; the desktop's own dialog font
    // stands in, and the units follow whichever font is in use.
    const DialogUnits units(fontMetrics());
    setWindowTitle(QString::fromLatin1(resource->caption));
    setFixedSize(units.x(resource->cx), units.y(resource->cy));

    for (const res::AboutControl &control : resource->controls) {
        const QRect place = units.rect(control.x, control.y, control.cx, control.cy);
        switch (control.kind) {
        case res::AboutControl::Kind::icon: {
            // An icon control shows the icon at its own size, whatever the template says.
            auto *label = new QLabel(this);
            label->setPixmap(res::LoadIcon(control.iconId).pixmap(32, 32));
            label->setGeometry(QRect(place.topLeft(), QSize(32, 32)));
            label->setObjectName(QStringLiteral("icon"));
            break;
        }
        case res::AboutControl::Kind::text: {
            auto *label = new QLabel(QString::fromLatin1(control.text), this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setGeometry(place);
            break;
        }
        case res::AboutControl::Kind::defaultButton: {
            auto *button = new QPushButton(QString::fromLatin1(control.text), this);
            button->setDefault(true);
            button->setAutoDefault(true);
            button->setGeometry(place);
            if (control.id == IDOK)
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
            button->setFocus();
            break;
        }
        }
    }
}
