#include "framework/document.h"

#include "core/archive.h"
#include "core/fileexception.h"
#include "core/localnames.h"
#include "core/savetarget.h"
#include "framework/listview.h"
#include "framework/mainwindow.h"
#include "framework/prompter.h"
#include "framework/resources.h"
#include "framework/standardids.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QWidget>

#include <array>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace framework {

namespace {

// The wait cursor while a file is read or written; only where there is a screen to show it.
class WaitCursor
{
public:
    WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_shown;
};

// The failure the system just reported for `path`; an error without a code is generic.
core::FileException lastFileError(const QString &path)
{
    const int error = errno;
    if (error == 0)
        return core::FileException(core::FileException::Cause::generic, path);
    return core::FileException::fromErrno(error, path);
}

// A message box of the program's: owned by the main window, under the program's name, with the
// exclamation icon.
MessageBoxRequest exclamationBox(const QString &text, QMessageBox::StandardButtons buttons)
{
    MessageBoxRequest request;
    request.owner = mainWindow();
    request.caption = loadString(IDS_APP_NAME);
    request.text = text;
    request.icon = MessageBoxRequest::Icon::exclamation;
    request.buttons = buttons;
    return request;
}

void showFailure(const QString &text)
{
    Prompter::current().messageBox(exclamationBox(text, QMessageBox::Ok));
}

void showFileError(const core::FileException &error, const QString &path)
{
    QString text = loadString(IDS_FILE_ERROR_FIRST + static_cast<int>(error.cause()));
    // Every text but that of "no error" names the file.
    if (text.contains(QLatin1String("%1")))
        text = text.arg(error.path().isEmpty() ? path : error.path());
    showFailure(text);
}

// Runs one read or write step and shows what made it fail: the layout, the file, or anything
// else (a lack of memory among them) with `otherwise`.
template <class Step> bool reportFailures(const QString &path, int otherwise, Step &&step)
{
    try {
        step();
        return true;
    } catch (const core::ArchiveException &) {
        showFailure(loadString(IDS_UNEXPECTED_FORMAT));
    } catch (const core::FileException &error) {
        showFileError(error, path);
    } catch (...) {
        showFailure(loadString(otherwise));
    }
    return false;
}

// A file dialog whose one filter takes every file.
FileDialogRequest allFilesDialog(FileDialogRequest::Kind kind, const QString &title)
{
    FileDialogRequest request;
    request.kind = kind;
    request.owner = mainWindow();
    request.title = title;
    request.filterName = QStringLiteral("All Files (*.*)");
    request.filterPattern = QStringLiteral("*.*");
    return request;
}

// A name proposed from a title stops before the first character a file name could not hold.
QString cutTitle(const QString &title)
{
    static const QString stops = QStringLiteral(" #%;/\\");
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (stops.contains(title.at(i)))
            return title.left(i);
    }
    return title;
}

// The same file by canonical path: links resolved, case significant.
bool isSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

bool Document::OnNewDocument()
{
    DeleteContents();
    m_path.clear();
    m_modified = false;
    nameView();
    return true;
}

void Document::AddView(ListView *view)
{
    m_view = view;
    view->setDocument(this);
    nameView();
}

void Document::nameView() const
{
    if (m_view)
        m_view->nameAfter(m_path.isEmpty() ? QString() : m_title);
}

void Document::SetPathName(const QString &path)
{
    const QFileInfo info(path);
    m_path = info.absoluteFilePath();
    m_title = info.fileName();
    nameView();
}

bool Document::OnCmdMsg(int id, CmdUI *state)
{
    static const std::array<Entry<Document>, 2> map = {{
        {ID_FILE_SAVE, &Document::OnFileSave},
        {ID_FILE_SAVE_AS, &Document::OnFileSaveAs},
    }};
    return dispatch(*this, map, id, state);
}

bool Document::OnOpenDocument(const QString &path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // A name Qt would look up under other bytes than it came with names no file it can open.
    if (!core::isFaithfulName(fullPath)) {
        const QString shown = core::shownName(fullPath);
        showFileError(core::FileException(core::FileException::Cause::badPath, shown), shown);
        return false;
    }
    QFile file(fullPath);
    // The archive buffers on its own.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        showFileError(lastFileError(fullPath), fullPath);
        return false;
    }
    struct stat status
    {};
    if (::fstat(file.handle(), &status) != 0 || ::isatty(file.handle()) == 1) {
        showFileError(core::FileException(core::FileException::Cause::accessDenied, fullPath),
                      fullPath);
        return false;
    }
    // A regular file of length zero is not read: the rows and the numbering stay. Anything
    // else that is no regular file (a FIFO, a device) is read as a stream, which shows no end to
    // stop at: it must end where the catalogue does.
    const bool stream = !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
    if (stream || status.st_size != 0) {
        const bool read = reportFailures(fullPath, IDS_FAILED_TO_OPEN, [&] {
            WaitCursor wait;
            core::Archive archive(file, core::Archive::Mode::load, fullPath, core::CodePage::ansi(),
                                  core::Archive::loadBufferFor(stream ? -1 : status.st_size));
            Serialize(archive);
            if (stream && !archive.atEnd())
                throw core::ArchiveException(core::ArchiveException::Cause::badSchema);
            archive.Close();
        });
        if (!read)
            return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const QString &path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // Everything goes to a temporary in the same folder that replaces the file only once it is
    // whole; the direct-write fallback stays off, so an existing file is never written in place.
    // Only a regular file the user may write is replaced, and no device, FIFO or socket.
    const core::SaveTarget target(fullPath);
    if (target.verdict() != core::SaveTarget::Verdict::acceptable) {
        showFileError(core::FileException(core::FileException::Cause::accessDenied, fullPath),
                      fullPath);
        return false;
    }
    QSaveFile file(fullPath);
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        showFileError(lastFileError(fullPath), fullPath);
        return false;
    }
    const bool written = reportFailures(fullPath, IDS_FAILED_TO_SAVE, [&] {
        WaitCursor wait;
        core::Archive archive(file, core::Archive::Mode::store, fullPath, core::CodePage::ansi(),
                              core::Archive::fileBufferSize);
        Serialize(archive);
        archive.Close();
        errno = 0;
        if (!target.handOn(file.handle()))
            throw lastFileError(fullPath);
        errno = 0;
        if (!file.commit())
            throw lastFileError(fullPath);
    });
    if (!written) {
        // The temporary goes; an existing file keeps what it held.
        file.cancelWriting();
        return false;
    }
    SetPathName(fullPath);
    SetModifiedFlag(false);
    return true;
}

bool Document::DoSave(const QString &path, bool replace)
{
    QString name = path;
    if (replace || name.isEmpty()) {
        FileDialogRequest request =
            allFilesDialog(FileDialogRequest::Kind::saveAs, QStringLiteral("Save As"));
        // No extension is added: the catalogue has none of its own.
        request.proposedName = path.isEmpty() ? cutTitle(m_title) : path;
        request.folderMustExist = true;
        request.confirmReplace = true;
        name = Prompter::current().fileDialog(request);
        if (name.isEmpty())
            return false;
    }
    return OnSaveDocument(name);
}

bool Document::DoFileSave()
{
    const QFileInfo file(m_path);
    if (m_path.isEmpty() || !file.isFile() || core::SaveTarget::isReadOnly(m_path))
        return DoSave(m_path, true);
    return DoSave(m_path, false);
}

bool Document::SaveModified()
{
    if (!IsModified())
        return true;
    MessageBoxRequest request =
        exclamationBox(loadString(IDS_SAVE_CHANGES).arg(m_title),
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    request.defaultButton = QMessageBox::Yes;
    switch (Prompter::current().messageBox(request)) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool Document::OpenDocumentFile(const QString &name)
{
    const QString fullPath = QFileInfo(name).absoluteFilePath();
    if (isSameFile(fullPath, m_path)) {
        // Nothing is read: the rows stay as they are, changed or not.
        if (QWidget *window = mainWindow()) {
            window->raise();
            window->activateWindow();
        }
        return false;
    }
    if (!OnOpenDocument(fullPath))
        return false;
    SetPathName(fullPath);
    if (ListView *view = GetFirstView())
        view->OnInitialUpdate();
    return true;
}

void Document::OnFileOpen()
{
    // As New and Exit do, before anything else; after a No the changes stay until a file has
    // been read in their place.
    if (!SaveModified())
        return;
    FileDialogRequest request =
        allFilesDialog(FileDialogRequest::Kind::open, QStringLiteral("Open"));
    request.fileMustExist = true;
    const QString name = Prompter::current().fileDialog(request);
    if (!name.isEmpty())
        OpenDocumentFile(name);
}

} // namespace framework
