/*
 * Puts message boxes and file dialogs behind one replaceable object. Callers go through
 * Prompter::current(), which hands out the installed prompter or, without one, a built-in prompter
 * that shows Qt's own dialogs. Both of its calls are modal and return once the user has answered.
 */
#include "platform/prompter.h"

#include <QFileDialog>

namespace platform {

namespace {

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

} // namespace

Prompter &Prompter::current()
{
    static WidgetPrompter widgets;
    return installed ? *installed : widgets;
}

void Prompter::install(Prompter *prompter)
{
    // The pointer is kept but not owned, so a prompter must stay alive while installed. Null
    // brings the built-in one back.
    installed = prompter;
}

QMessageBox::StandardButton WidgetPrompter::messageBox(const MessageBoxRequest &request)
{
    QMessageBox box(toQt(request.icon), request.caption, request.text, request.buttons,
                    request.owner);
    if (request.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString WidgetPrompter::fileDialog(const FileDialogRequest &request)
{
    QFileDialog dialog(request.owner, request.title);
    dialog.setNameFilter(request.filterName);
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    if (request.kind == FileDialogRequest::Kind::open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Saving may name a file that does not exist yet, so the proposed name is only a starting
        // point.
        dialog.selectFile(request.proposedName);
    }
    // A cancelled dialog gives a null string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace platform
