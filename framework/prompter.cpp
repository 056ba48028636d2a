/*
 * Turns requests for message boxes and file dialogs into modal Qt widgets and returns the user's
 * answer. Callers get a prompter from current(), which is the installed one or else a built-in one
 * that shows widgets. Both prompts run the same course: build from the request, run, hide, send
 * the focus home, return the answer.
 */
#include "framework/prompter.h"

#include "framework/listview.h"
#include "framework/ownercentring.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace framework {

namespace {

// Not owned: an installed prompter must live until it is replaced.
Prompter *installed = nullptr;

QMessageBox::Icon toQt(MessageBoxRequest::Icon icon)
{
    switch (icon) {
    case MessageBoxRequest::Icon::question:
        return QMessageBox::Question;
    case MessageBoxRequest::Icon::exclamation:
        return QMessageBox::Warning;
    case MessageBoxRequest::Icon::information:
        return QMessageBox::Information;
    case MessageBoxRequest::Icon::stop:
        return QMessageBox::Critical;
    case MessageBoxRequest::Icon::none:
        break;
    }
    return QMessageBox::NoIcon;
}

// Qt's own file dialog, which also refuses a name whose folder does not exist.
class FileDialog : public QFileDialog
{
public:
    FileDialog(QWidget *owner, const QString &title, bool folderMustExist)
        : QFileDialog(owner, title), m_folderMustExist(folderMustExist)
    {}

    // Returning without the base call keeps the dialog open with the name still in it, so the user
    // can correct it.
    void accept() override
    {
        if (m_folderMustExist && !selectedFiles().isEmpty()) {
            const QFileInfo chosen(selectedFiles().constFirst());
            // For "/a/b.txt" the folder checked is "/a". A name that is itself a folder passes, as
            // the base class then enters it.
            if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    QStringLiteral("%1\nThe folder does not exist.\nCheck the name and try again.")
                        .arg(QDir::toNativeSeparators(chosen.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool m_folderMustExist;
};

// "*.*" means every file, also one without an extension; Qt would match only names with a dot.
void matchEveryFile(QFileDialog &dialog)
{
    if (auto *files = dialog.findChild<QFileSystemModel *>())
        files->setNameFilters({QStringLiteral("*")});
}

} // namespace

Prompter &Prompter::current()
{
    static WidgetPrompter widgets;
    return installed ? *installed : widgets;
}

void Prompter::install(Prompter *prompter)
{
    installed = prompter;
}

QMessageBox::StandardButton WidgetPrompter::messageBox(const MessageBoxRequest &request)
{
    QMessageBox box(toQt(request.icon), request.caption, request.text, request.buttons,
                    request.owner);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    // Declared after the box so that it is destroyed first. It is the box's child, and a box
    // destroyed earlier would try to delete this stack object.
    const OwnerCentring centring(box, request.owner);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    // Hidden before focusHome(), which does nothing while a modal window is open; the box itself
    // lives until the return.
    box.hide();
    focusHome();
    return answer;
}

QString WidgetPrompter::fileDialog(const FileDialogRequest &request)
{
    FileDialog dialog(request.owner, request.title, request.folderMustExist);
    // Qt's own dialog everywhere, so that the rules below hold on every desktop. It never
    // changes the program's current directory.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The option is a negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmReplace);
    // Comes before matchEveryFile(), because setting the filter puts Qt's own patterns into the
    // file model.
    dialog.setNameFilter(request.filterName);
    if (request.filterPattern == QStringLiteral("*.*")) {
        matchEveryFile(dialog);
        // Choosing the filter again would bring Qt's reading of the pattern back.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog] { matchEveryFile(dialog); });
    }
    if (request.kind == FileDialogRequest::Kind::open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    } else {
        // Any name will do here, as a file to be saved need not exist yet; fileMustExist is not
        // consulted.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    dialog.hide();
    focusHome();
    // The dialog is hidden but not destroyed, so its selection can still be read.
    return chosen ? dialog.selectedFiles().constFirst() : QString();
}

} // namespace framework
