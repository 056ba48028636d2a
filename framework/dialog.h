#pragma once

#include "framework/dialogtemplate.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>

#include <array>
#include <cstddef>

namespace framework {

class Dialog;

// What DoModal returns.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// What a control tells its dialog.
enum class Notification
{
    clicked,   // a push button
    selChange, // the user changed a drop-down list's selection
};

// One run of a dialog's data exchange: into the controls, or (`m_bSaveAndValidate`) back out.
class DataExchange
{
public:
    DataExchange(Dialog &dialog, bool saveAndValidate)
        : m_dialog(dialog), m_bSaveAndValidate(saveAndValidate)
    {}

    Dialog &dialog() const { return m_dialog; }
    QWidget *control(int id) const;

private:
    Dialog &m_dialog;

public:
    const bool m_bSaveAndValidate;
};

// Binds `control` to the dialog's control `id`.
template <class T> void DDX_Control(DataExchange &dx, int id, QPointer<T> &control)
{
    control = qobject_cast<T *>(dx.control(id));
}

// An 8-bit text in the code page and the edit box `id`, whole, in the exchange's direction.
void DDX_Text(DataExchange &dx, int id, QByteArray &value);

// A modal dialog built from a template. Its window and controls exist only while DoModal runs;
// the object and its members outlive them.
class Dialog : public QDialog
{
    Q_OBJECT

public:
    // Without a parent the dialog is owned by the main window, or else by the active window.
    explicit Dialog(const DialogTemplate &dialogTemplate, QWidget *parent = nullptr);

    // Builds the controls, runs OnInitDialog and the dialog; returns IDOK or IDCANCEL.
    int DoModal();

    QWidget *GetDlgItem(int id) const;
    // Runs the data exchange into the controls, or with `save` back out of them.
    bool UpdateData(bool save = true);
    void EndDialog(int result);

    // Enter, Esc and the close box come here; they go on as OnOK and OnCancel would.
    void accept() override;
    void reject() override;

protected:
    virtual void DoDataExchange(DataExchange &dx);
    // Runs the exchange into the controls. True: the focus goes to the first tab stop.
    virtual bool OnInitDialog();
    // The controls' notifications; the base runs OnOK and OnCancel for the buttons IDOK and
    // IDCANCEL. True when handled.
    virtual bool OnCommand(int id, Notification code);
    // Takes the texts back from the controls and ends the dialog with IDOK.
    virtual void OnOK();
    virtual void OnCancel();

    // A dialog's notification map: {notification, control id, handler}.
    template <class T> struct NotifyEntry
    {
        Notification code;
        int id;
        void (T::*handler)();
    };

    template <class T, std::size_t N>
    static bool dispatch(T &dialog, const std::array<NotifyEntry<T>, N> &map, int id,
                         Notification code)
    {
        for (const NotifyEntry<T> &entry : map) {
            if (entry.id == id && entry.code == code) {
                (dialog.*entry.handler)();
                return true;
            }
        }
        return false;
    }

private:
    void createControls();
    void destroyControls();

    const DialogTemplate &m_template;
    QList<QWidget *> m_controls;
};

} // namespace framework
