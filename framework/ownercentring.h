#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace framework {

// Centres a dialog's outer rectangle, frame included, on its owner window's outer rectangle and
// keeps it on the owner's screen, as the platform centres a dialog. Before the window manager
// has framed the dialog its frame is taken to be the owner's; once the real frame is known the
// dialog is placed again, once. A size change before the first paint places it again too. Lives
// as a child of the dialog, watching it.
class OwnerCentring : public QObject
{
public:
    // Watches `dialog` from its next show on; `owner` may be any widget of the owner window.
    OwnerCentring(QWidget &dialog, QWidget *owner);

    // Where `dialog`'s outer rectangle goes, given its outer size.
    static QRect centredRect(const QWidget &owner, const QSize &outerSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget &m_dialog;
    QPointer<QWidget> m_owner;
    bool m_bSettling = false;     // shown, not painted yet
    bool m_bFramePending = false; // placed with the owner's frame for its own
};

} // namespace framework
