#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace framework {

// A message box as the program asks for it.
struct MessageBoxRequest
{
    enum class Icon
    {
        none,
        question,
        exclamation,
        information,
        stop
    };

    QWidget *owner = nullptr;
    QString caption;
    QString text;
    Icon icon = Icon::none;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// A file dialog as the program asks for it.
struct FileDialogRequest
{
    enum class Kind
    {
        open,
        saveAs
    };

    Kind kind = Kind::open;
    QWidget *owner = nullptr;
    QString title;
    QString filterName;    // such as "All Files (*.*)"
    QString filterPattern; // such as "*.*"
    QString proposedName;  // the text in the name box
    // What the dialog insists on before it accepts a name.
    bool fileMustExist = false;   // Open: an existing file only
    bool folderMustExist = false; // Save As: the name's folder exists
    bool confirmReplace = false;  // Save As: asks before an existing file is replaced
};

// Every message box and file dialog goes through here, so that tests can answer them and check
// what was asked.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual QMessageBox::StandardButton messageBox(const MessageBoxRequest &request) = 0;
    // The chosen file's name, or an empty text when the user cancelled.
    virtual QString fileDialog(const FileDialogRequest &request) = 0;

    static Prompter &current();
    // Replaces the prompter in use; nullptr puts the one that shows real widgets back.
    static void install(Prompter *prompter);
};

// Shows QMessageBox and QFileDialog.
class WidgetPrompter : public Prompter
{
public:
    QMessageBox::StandardButton messageBox(const MessageBoxRequest &request) override;
    QString fileDialog(const FileDialogRequest &request) override;
};

} // namespace framework
