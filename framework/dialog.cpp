/*
 * Runs a template dialog modally: DoModal builds the controls, fills them through the data
 * exchange, runs the event loop and deletes them again, so one object can run repeatedly. Button
 * clicks arrive through OnCommand and Qt's own accept and reject are redirected, so both routes
 * meet in OnOK and OnCancel.
 */
#include "framework/dialog.h"

#include "framework/dialogbuilder.h"
#include "framework/dropdownlist.h"
#include "framework/editbox.h"
#include "framework/listview.h"
#include "framework/mainwindow.h"
#include "framework/ownercentring.h"

#include <QApplication>
#include <QPushButton>

namespace framework {

QWidget *DataExchange::control(int id) const
{
    return m_dialog.GetDlgItem(id);
}

// When `id` is missing or is no EditBox, `value` stays untouched in both directions.
void DDX_Text(DataExchange &dx, int id, QByteArray &value)
{
    auto *edit = qobject_cast<EditBox *>(dx.control(id));
    if (!edit)
        return;
    if (dx.m_bSaveAndValidate)
        value = edit->bytes();
    else
        edit->setBytes(value);
}

Dialog::Dialog(const DialogTemplate &dialogTemplate, QWidget *parent)
    : QDialog(parent), m_template(dialogTemplate)
{
    setModal(true);
}

int Dialog::DoModal()
{
    const bool borrowedOwner = !parentWidget();
    if (borrowedOwner) {
        QWidget *owner = mainWindow();
        if (!owner)
            owner = QApplication::activeWindow();
        // The flags are passed along because setParent without them would turn the dialog into an
        // embedded child of the owner.
        if (owner && owner != this)
            setParent(owner, windowFlags());
    }

    createControls();
    if (OnInitDialog()) {
        // The list is in template order, so the first control that accepts Tab gets the focus.
        for (QWidget *control : std::as_const(m_controls)) {
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // Centred on the owner's outer rectangle, or on the screen when there is none.
    const OwnerCentring centring(*this, parentWidget());
    const int result = exec();
    // From here GetDlgItem finds no template control, so values must have been taken out before
    // the dialog ended.
    destroyControls();
    // A parent deletes its children, so the borrowed one is let go; the next run then looks for an
    // owner afresh.
    if (borrowedOwner)
        setParent(nullptr, windowFlags());
    focusHome();
    // Any result other than IDOK counts as a cancel: EndDialog(5) makes DoModal return IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

QWidget *Dialog::GetDlgItem(int id) const
{
    return dialogItem(*this, id);
}

bool Dialog::UpdateData(bool save)
{
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return true;
}

void Dialog::EndDialog(int result)
{
    // done() does not call accept() or reject(), so OnOK and OnCancel can end here without being
    // entered again.
    done(result);
}

void Dialog::DoDataExchange(DataExchange &) {}

bool Dialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

bool Dialog::OnCommand(int id, Notification code)
{
    if (code != Notification::clicked)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void Dialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void Dialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void Dialog::accept()
{
    OnOK();
}

void Dialog::reject()
{
    OnCancel();
}

void Dialog::createControls()
{
    m_controls = buildDialog(*this, m_template);
    for (QWidget *control : std::as_const(m_controls)) {
        const int id = dialogItemId(*control);
        if (auto *button = qobject_cast<QPushButton *>(control)) {
            connect(button, &QPushButton::clicked, this,
                    [this, id] { OnCommand(id, Notification::clicked); });
        } else if (auto *list = qobject_cast<DropDownList *>(control)) {
            connect(list, &DropDownList::activated, this,
                    [this, id] { OnCommand(id, Notification::selChange); });
        }
    }
}

void Dialog::destroyControls()
{
    // A group box takes the controls inside it along.
    QList<QPointer<QWidget>> controls(m_controls.cbegin(), m_controls.cend());
    m_controls.clear();
    // If a group box goes first, the QPointers to its children turn null and their later delete
    // does nothing; plain pointers would be deleted twice.
    for (const QPointer<QWidget> &control : controls)
        delete control.data();
}

} // namespace framework
