// The catalogue's New, Open, Save and Save As life, driven through the document's procedures
// and command map with scripted answers to every dialog and message.

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/localnames.h"
#include "document/tembroliadoc.h"
#include "list/tembroliaview.h"
#include "res/resource.h"
#include "support/catalogues.h"
#include "support/documentundertest.h"
#include "support/faultyfilesystem.h"
#include "support/filemessages.h"
#include "support/savetargets.h"
#include "support/scriptedprompter.h"

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only cell 0 (the id) and cell 5 (the title) are set; the other cells stay as insertEmptyRow
// leaves them. The row goes straight into the model, and the document does not count as modified
// by it: cancelledDialogsChangeNothing adds a row and expects no save question. A test that wants
// the question calls SetModifiedFlag itself.
void appendRow(core::RowModel &rows, const QByteArray &id, const QByteArray &title)
{
    // Inserting at count() puts the row last, so rows keep the order of the calls and the byte
    // comparisons with catalogueOf hold.
    const int row = rows.insertEmptyRow(rows.count());
    rows.setCellText(row, 0, id);
    rows.setCellText(row, 5, title);
}

using namespace filemessages;

// A document whose read or write step fails in a chosen way, and notes the cursor it ran under.
class FailingDoc : public framework::Document
{
public:
    // The values pass through the data table of failureMessages as int and are cast back there, so
    // that table names the enumerators instead of repeating numbers.
    enum Failure
    {
        none,
        endOfFile,
        badSchema,
        noMemory,
        other,
    };

    Failure failure = none;
    // Written by each Serialize call. A test that opens and then saves must clear it in between,
    // or a value left by the open would pass for the save.
    bool cursorWasWait = false;

    // Stands in for reading and writing a catalogue. The cursor is noted before anything can
    // throw, so the flag is valid for failing runs too.
    void Serialize(core::Archive &archive) override
    {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        cursorWasWait = cursor && cursor->shape() == Qt::WaitCursor;
        // When saving, a number goes out before the exception, so a failing save has already begun
        // its output. That gives weight to the check in failureMessages that the old file is still
        // whole.
        if (archive.IsStoring())
            archive.writeInt32(0);
        switch (failure) {
        case none:
            return;
        case endOfFile:
            throw core::ArchiveException(core::ArchiveException::Cause::endOfFile);
        case badSchema:
            throw core::ArchiveException(core::ArchiveException::Cause::badSchema);
        case noMemory:
            // Neither this nor the runtime_error below is an ArchiveException, so both must end in
            // the general open or save message rather than the one about the file format.
            throw std::bad_alloc();
        case other:
            throw std::runtime_error("something else");
        }
    }
};

} // namespace

// Qt Test runs each private slot between init and cleanup, once per row where a matching _data
// slot fills a table, so every run has a new folder and a new document. The tests queue replies in
// the prompter, fileNames for file dialogs and answers for message boxes, then run a document or
// view procedure. Afterwards they read the prompter's dialogs and messages, which record what was
// shown, and compare rows, path, title, next number, modified flag and the bytes on disk. A file
// dialog without a queued name, or with an empty one, counts as cancelled.
class TestLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpState();
    void newEmptiesListAndPath();
    void openReadsCompletely();
    void openTakesAnAbsolutePath();
    void openOfZeroLengthFileKeepsRows();
    void openOfOwnPathReadsNothing_data();
    void openOfOwnPathReadsNothing();
    void openOfAnotherFileDifferingInCase();
    void openOfFileThatCannotBeOpened_data();
    void openOfFileThatCannotBeOpened();
    void openWhoseReadFails_data();
    void openWhoseReadFails();
    void cancelledDialogsChangeNothing();

    void saveAsWritesNewFile();
    void ctrlSSavesInPlaceKeepingPermissions();
    void saveAsProposal_data();
    void saveAsProposal();
    void newAfterOpenProposesTitleCutAtSpace();
    void ctrlSOnFileNoLongerWritable_data();
    void ctrlSOnFileNoLongerWritable();
    void failedWriteKeepsExistingFile();
    void failedWriteToNewNameLeavesNoFile();
    void saveIntoMissingFolder();
    void saveOnFullFileSystem();

    void failureMessages_data();
    void failureMessages();
    void waitCursorOnlyWhileReadingOrWriting();

    void saveQuestionOnNew_data();
    void saveQuestionOnNew();
    void saveQuestionOnOpen_data();
    void saveQuestionOnOpen();
    void openCancelledAfterNoDiscardsNothing();
    void saveQuestionOnClose_data();
    void saveQuestionOnClose();
    void modifiedFlagAfterEachEvent();

    void saveTargetsAreJudged_data();
    void saveTargetsAreJudged();
    void openReadsAFifoAsAStream();
    void openOfDeviceThatNeverEnds();
    void openOfNameNotInTheLocalesEncoding();
    void numbersGoOnAfterTheHighestRead();

private:
    // Only joins the name to the folder's path. Nothing is created, so it also serves for files
    // that must be missing.
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Opens `path` through File > Open with the dialog answered.
    void openThroughDialog(const QString &path);
    void checkFailureBox(int index, const QString &text) const;
    // Changes made through this reference go past the document and leave its modified flag alone.
    core::RowModel &rows() { return m_under->view.rows(); }

    // Declared before the document, so that default destruction, which runs in reverse order,
    // would also end the document before its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DocumentUnderTest> m_under;
};

// The document is built only once the folder is known to exist. A failed QVERIFY returns here, and
// Qt Test then skips the test function.
void TestLifecycle::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_under = std::make_unique<DocumentUnderTest>();
}

void TestLifecycle::cleanup()
{
    // The document goes first, while its files still exist; destroying the QTemporaryDir then
    // removes the folder with all that the test left in it.
    m_under.reset();
    m_dir.reset();
}

void TestLifecycle::openThroughDialog(const QString &path)
{
    // The name is added behind any names still queued, so an unused earlier answer would be taken
    // first. If the document is modified, the save question comes before the dialog and needs its
    // own entry in answers.
    m_under->prompter.fileNames.append(path);
    m_under->doc.OnFileOpen();
}

// The index counts all message boxes since the document was built or messages was last cleared,
// save questions included. After one question the failure box is therefore number 1, as in
// saveQuestionOnClose. A failed check returns from this helper only: the failure is recorded, but
// the calling test runs on.
void TestLifecycle::checkFailureBox(int index, const QString &text) const
{
    // Guards the at() below, which must not be called with an index past the end.
    QVERIFY(m_under->prompter.messages.size() > index);
    const framework::MessageBoxRequest &box = m_under->prompter.messages.at(index);
    QCOMPARE(box.text, text);
    QCOMPARE(box.caption, u"Tembrolia"_s);
    QCOMPARE(box.icon, framework::MessageBoxRequest::Icon::exclamation);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.owner, &m_under->window);
}

// ---- the lifecycle table

void TestLifecycle::startUpState()
{
    QCOMPARE(rows().count(), 0);
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    QCOMPARE(m_under->doc.GetTitle(), u"Untitled"_s);
    // The first entry will be #00001.
    QCOMPARE(m_under->view.m_nNextNumber, 1);
    QVERIFY(!m_under->doc.IsModified());
    // The one-time set-up runs New, which asks nothing.
    QVERIFY(m_under->prompter.messages.isEmpty());
}

void TestLifecycle::newEmptiesListAndPath()
{
    const QString path = file(u"two.cat"_s);
    // The ids are written by hand, so the counter still stands at 1 here. The 3 expected after the
    // open comes from reading the file, whose highest id is #00002.
    appendRow(rows(), "#00001", "a");
    appendRow(rows(), "#00002", "b");
    writeAll(path, catalogueOf(rows()));
    openThroughDialog(path);
    QCOMPARE(m_under->view.m_nNextNumber, 3);

    m_under->view.OnCmdMsg(ID_FILE_NEW, nullptr);
    QCOMPARE(rows().count(), 0);
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    // New empties the path but keeps the old title, and the numbering goes on from 3 instead of
    // starting again at 1. newAfterOpenProposesTitleCutAtSpace builds on the kept title.
    QCOMPARE(m_under->doc.GetTitle(), u"two.cat"_s);
    QCOMPARE(m_under->view.m_nNextNumber, 3);
    QVERIFY(!m_under->doc.IsModified());
    QVERIFY(m_under->prompter.messages.isEmpty());
}

void TestLifecycle::openReadsCompletely()
{
    const QString path = file(u"one.cat"_s);
    writeAll(path, workedExample);
    // This row must be gone after the open, and its number must not count: the expected next
    // number is 2, after the #00001 in the file, not 8.
    appendRow(rows(), "#00007", "old");
    // Both values differ from the defaults of 0 and 1 checked at the end, so the reset can be
    // seen.
    m_under->view.m_nSortColumn = 5;
    m_under->view.m_bSortAscending = 0;

    openThroughDialog(path);

    QCOMPARE(m_under->prompter.dialogs.size(), 1);
    const framework::FileDialogRequest &dialog = m_under->prompter.dialogs.constFirst();
    QCOMPARE(dialog.kind, framework::FileDialogRequest::Kind::open);
    QCOMPARE(dialog.title, u"Open"_s);
    QCOMPARE(dialog.filterName, u"All Files (*.*)"_s);
    QCOMPARE(dialog.filterPattern, u"*.*"_s);
    QVERIFY(dialog.proposedName.isEmpty());
    QVERIFY(dialog.fileMustExist);
    QCOMPARE(dialog.owner, &m_under->window);

    QCOMPARE(rows().count(), 1);
    QCOMPARE(rows().cellText(0, 0).toByteArray(), QByteArray("#00001"));
    QCOMPARE(rows().cellText(0, 5).toByteArray(), QByteArray("xyz"));
    QCOMPARE(rows().cellText(0, 6).toByteArray(), QByteArray("1997/05/--"));
    // Row keys start from 0 again, although another row was in the list before the read.
    QCOMPARE(rows().rowKey(0), 0);
    QCOMPARE(m_under->doc.GetPathName(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(m_under->doc.GetTitle(), u"one.cat"_s);
    QCOMPARE(m_under->view.m_nNextNumber, 2);
    QVERIFY(!m_under->doc.IsModified());
    QVERIFY(m_under->prompter.messages.isEmpty());
    // The view's initial update resets the sort state.
    QCOMPARE(m_under->view.m_nSortColumn, 0);
    QCOMPARE(m_under->view.m_bSortAscending, 1);
    // Reading is all it did to the file.
    QCOMPARE(readAll(path), workedExample);
}

void TestLifecycle::openTakesAnAbsolutePath()
{
    writeAll(file(u"rel.cat"_s), workedExample);
    const QString before = QDir::currentPath();
    // A relative name means something only against the current folder, so the test moves into its
    // own folder for the call.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const bool opened = m_under->doc.OpenDocumentFile(u"rel.cat"_s);
    // Put back before the first check on the result. A failed check returns at once and would
    // leave the whole process in a folder that cleanup is about to remove, upsetting later tests.
    QDir::setCurrent(before);
    QVERIFY(opened);
    QCOMPARE(m_under->doc.GetPathName(), QDir(m_dir->path()).absoluteFilePath(u"rel.cat"_s));
    QCOMPARE(m_under->doc.GetTitle(), u"rel.cat"_s);
}

// Opening a file of no bytes takes over its path and title but leaves the rows and the counter
// alone, so the next save fills the file with what was in the list.
void TestLifecycle::openOfZeroLengthFileKeepsRows()
{
    const QString path = file(u"empty"_s);
    writeAll(path, {});
    // Two numbers are drawn, moving the counter from 1 to 3, which is the value expected after the
    // open.
    appendRow(rows(), m_under->view.NextEntryNumber(), "kept");
    appendRow(rows(), m_under->view.NextEntryNumber(), "also kept");
    const QByteArray before = catalogueOf(rows());

    openThroughDialog(path);
    QVERIFY(m_under->prompter.messages.isEmpty());
    QCOMPARE(catalogueOf(rows()), before);
    QCOMPARE(m_under->view.m_nNextNumber, 3);
    QCOMPARE(m_under->doc.GetPathName(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(m_under->doc.GetTitle(), u"empty"_s);

    // Ctrl+S writes the rows into it, without a dialog.
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    // The one dialog is the Open from before; the save added none.
    QCOMPARE(m_under->prompter.dialogs.size(), 1);
    QCOMPARE(readAll(path), before);
}

void TestLifecycle::openOfOwnPathReadsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the same name") << u"own.cat"_s;
    // Names that differ as text but lead to the same file must be recognised as the open document,
    // so comparing the strings is not enough.
    QTest::newRow("through a folder and back") << u"sub/../own.cat"_s;
    QTest::newRow("through a link") << u"link.cat"_s;
}

void TestLifecycle::openOfOwnPathReadsNothing()
{
    QFETCH(QString, name);
    // The folder has to exist for "sub/../own.cat" to lead anywhere, because the system looks up
    // "sub" before going back.
    QVERIFY(QDir(m_dir->path()).mkdir(u"sub"_s));
    // A symbolic link may be made before its target, which the next line writes.
    QVERIFY(QFile::link(file(u"own.cat"_s), file(u"link.cat"_s)));
    writeAll(file(u"own.cat"_s), workedExample);
    openThroughDialog(file(u"own.cat"_s));
    QCOMPARE(rows().count(), 1);

    // Changed since it was read, and not saved: the question comes before the dialog; after a
    // No the same file is chosen, and nothing is read.
    appendRow(rows(), m_under->view.NextEntryNumber(), "changed");
    m_under->doc.SetModifiedFlag();
    m_under->view.m_nSortColumn = 4;
    m_under->prompter.answers = {QMessageBox::No};
    openThroughDialog(file(name));
    // Reading the file again would leave its single row. Two rows show that the unsaved one was
    // kept, and the next number 3 is the 2 set by the first read plus the one number drawn since.
    QCOMPARE(rows().count(), 2);
    QCOMPARE(rows().cellText(1, 5).toByteArray(), QByteArray("changed"));
    // The path stays the one first opened, even when the same file was chosen through the link or
    // by way of the folder.
    QCOMPARE(m_under->doc.GetPathName(), file(u"own.cat"_s));
    QCOMPARE(m_under->view.m_nNextNumber, 3);
    QCOMPARE(m_under->view.m_nSortColumn, 4);
    // A No to the question does not clear the flag by itself; only an open that really takes place
    // does.
    QVERIFY(m_under->doc.IsModified());
    QCOMPARE(m_under->prompter.messages.size(), 1);
}

void TestLifecycle::openOfAnotherFileDifferingInCase()
{
    // Both spellings are written before either is opened. Where the system treats them as one
    // name, the second write replaces the first, the bytes read back differ from workedExample,
    // and the test is skipped.
    writeAll(file(u"cat.cat"_s), workedExample);
    const QString upper = file(u"Cat.cat"_s);
    appendRow(rows(), "#00001", "one");
    appendRow(rows(), "#00002", "two");
    writeAll(upper, catalogueOf(rows()));
    if (readAll(file(u"cat.cat"_s)) != workedExample)
        QSKIP("this file system does not tell names apart by case");

    openThroughDialog(file(u"cat.cat"_s));
    openThroughDialog(upper);
    // The first file holds one row and the second two, so a count of 2 proves that the second was
    // read and not taken for the file already open.
    QCOMPARE(rows().count(), 2);
    QCOMPARE(m_under->doc.GetPathName(), upper);
}

void TestLifecycle::openOfFileThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("noHandleLeft"); // every file handle the process may have is taken
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << u"missing.cat"_s << false << notFound;
    // Three hundred characters are more than the 255 that common file systems allow for one name.
    QTest::newRow("name too long") << QString(300, u'n') << false << invalidPath;
    // plain.cat is an ordinary file, so the system cannot look for anything inside it.
    QTest::newRow("not a folder") << u"plain.cat/inner.cat"_s << false << invalidPath;
#ifndef TEMBROLIA_SANITIZED // the sanitizers' own checks need file handles (OpenFileLimit)
    QTest::newRow("no file handle left") << u"plain2.cat"_s << true << tooManyFiles;
#endif
    // The system's "too many links" and Qt's refusal of a folder have no cause of their own.
    QTest::newRow("a link to itself") << u"loop.cat"_s << false << unknownError;
    QTest::newRow("a folder") << u"folder.cat"_s << false << unknownError;
    // Root may read a file whatever its permission bits say, so for root this open would succeed
    // and the row is left out.
    if (geteuid() != 0)
        QTest::newRow("no permission") << u"secret.cat"_s << false << accessDenied;
}

void TestLifecycle::openOfFileThatCannotBeOpened()
{
    QFETCH(QString, name);
    QFETCH(bool, noHandleLeft);
    QFETCH(QString, message);
    // The whole set of files is made for each row, whichever of them the row then uses. plain.cat
    // also serves as the document that is open when the failing open comes.
    writeAll(file(u"plain.cat"_s), workedExample);
    writeAll(file(u"plain2.cat"_s), workedExample);
    writeAll(file(u"secret.cat"_s), workedExample);
    // With write permission alone, the owner cannot open the file for reading.
    QFile::setPermissions(file(u"secret.cat"_s), QFileDevice::WriteOwner);
    QVERIFY(QFile::link(file(u"loop.cat"_s), file(u"loop.cat"_s)));
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.cat"_s));
    openThroughDialog(file(u"plain.cat"_s));
    // Gives the list a row that is in no file, so a lost or reloaded list would show in the
    // comparison with "before". The counter is now 3: 2 after the read, and one number drawn.
    appendRow(rows(), m_under->view.NextEntryNumber(), "second");
    m_under->view.m_nSortColumn = 3;
    const QByteArray before = catalogueOf(rows());

    // The dialog insists on an existing file; a file can still go between choice and read.
    {
        // The limit ends with this block, so the checks after it run with the usual number of file
        // handles.
        std::optional<OpenFileLimit> limit;
        // emplace is reached only for the row that wants the limit. Other rows leave the optional
        // empty and open the file under normal conditions.
        if (noHandleLeft && !limit.emplace().active())
            QSKIP("the number of open files cannot be limited here");
        // Goes past the dialog and its wish for an existing file, straight to the open that has to
        // fail.
        QVERIFY(!m_under->doc.OpenDocumentFile(file(name)));
    }
    QCOMPARE(m_under->prompter.messages.size(), 1);
    checkFailureBox(0, message.arg(file(name)));
    QCOMPARE(catalogueOf(rows()), before);
    QCOMPARE(m_under->doc.GetPathName(), file(u"plain.cat"_s));
    QCOMPARE(m_under->doc.GetTitle(), u"plain.cat"_s);
    QCOMPARE(m_under->view.m_nNextNumber, 3);
    QCOMPARE(m_under->view.m_nSortColumn, 3);
}

// The columns tell what a read that breaks off leaves behind: the rows in the list and the next
// number, both of which depend on how far the read came.
void TestLifecycle::openWhoseReadFails_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rowsLeft");
    QTest::addColumn<int>("nextNumber");
    // The data ends inside the four-byte row count. The old rows are gone by then, but the counter
    // still has its old value of 5.
    QTest::newRow("three bytes") << QByteArray::fromHex("010000") << 0 << 5;
    // The first byte of the count becomes 2 while only one row follows. The first row is complete,
    // and the second has been added but has no text. The next number is the count plus one, 3.
    QTest::newRow("count 2, one row") << "\x02" + workedExample.mid(1) << 2 << 3;
    // The count is 1 and the first cell of that row cannot be read, so one row is left and the
    // next number is 2.
    QTest::newRow("two wide-text markers") << QByteArray::fromHex("01000000fffeff"
                                                                  "fffeff")
                                           << 1 << 2;
}

void TestLifecycle::openWhoseReadFails()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, rowsLeft);
    QFETCH(int, nextNumber);
    const QString before = file(u"before.cat"_s);
    // The list is still empty here, so this writes a catalogue without rows. Opening it gives the
    // document a path and title that the failed read can then change or keep.
    writeAll(before, catalogueOf(rows()));
    openThroughDialog(before);
    // Four numbers move the counter from 1 to 5. The flag stays clear, so the next open asks
    // nothing and the first message is the failure itself.
    for (int i = 0; i < 4; ++i)
        appendRow(rows(), m_under->view.NextEntryNumber(), "row");
    QCOMPARE(m_under->view.m_nNextNumber, 5);
    m_under->view.m_nSortColumn = 2;
    const QString broken = file(u"broken.cat"_s);
    writeAll(broken, bytes);

    openThroughDialog(broken);
    QCOMPARE(m_under->prompter.messages.size(), 1);
    checkFailureBox(0, u"Unexpected file format."_s);
    QCOMPARE(rows().count(), rowsLeft);
    if (rowsLeft == 2) {
        // The row read before the failure keeps its contents, while the one begun after it is
        // there with every cell empty.
        QCOMPARE(rows().cellText(0, 5).toByteArray(), QByteArray("xyz"));
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            QCOMPARE(rows().cellText(1, c).toByteArray(), QByteArray(""));
    }
    // Nothing is undone, and the path and the initial update do not follow.
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    // The path of before.cat is dropped but its title stays, so the next save has to ask for a
    // name.
    QCOMPARE(m_under->doc.GetTitle(), u"before.cat"_s);
    QCOMPARE(m_under->view.m_nNextNumber, nextNumber);
    QCOMPARE(m_under->view.m_nSortColumn, 2);
    QVERIFY(!m_under->doc.IsModified());
}

void TestLifecycle::cancelledDialogsChangeNothing()
{
    // The prompter has no file names queued, so the three dialogs that follow are all cancelled.
    // The flag is not set, so Open goes straight to its dialog.
    appendRow(rows(), m_under->view.NextEntryNumber(), "mine");
    m_under->doc.OnFileOpen();
    // The result tells that the command was handled, not that anything was saved; it is true for a
    // cancelled dialog as well.
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE_AS, nullptr));
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    QCOMPARE(m_under->prompter.dialogs.size(), 3);
    QVERIFY(m_under->prompter.messages.isEmpty());
    QCOMPARE(rows().count(), 1);
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    QCOMPARE(m_under->doc.GetTitle(), u"Untitled"_s);
    QCOMPARE(m_under->view.m_nNextNumber, 2);
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

// ---- saving

void TestLifecycle::saveAsWritesNewFile()
{
    const QString path = file(u"new.cat"_s);
    // Together with the next three lines this rebuilds the single row of workedExample. The title
    // given here is replaced by "xyz" two lines on.
    appendRow(rows(), "#00001", "abc");
    rows().setCellText(0, 1, "abc");
    rows().setCellText(0, 5, "xyz");
    rows().setCellText(0, 6, "1997/05/--");
    m_under->doc.SetModifiedFlag();
    m_under->prompter.fileNames = {path};

    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE_AS, nullptr));
    QCOMPARE(m_under->prompter.dialogs.size(), 1);
    const framework::FileDialogRequest &dialog = m_under->prompter.dialogs.constFirst();
    QCOMPARE(dialog.kind, framework::FileDialogRequest::Kind::saveAs);
    QCOMPARE(dialog.title, u"Save As"_s);
    QCOMPARE(dialog.filterName, u"All Files (*.*)"_s);
    QCOMPARE(dialog.filterPattern, u"*.*"_s);
    QCOMPARE(dialog.proposedName, u"Untitled"_s);
    QVERIFY(dialog.folderMustExist);
    QVERIFY(dialog.confirmReplace);
    QCOMPARE(dialog.owner, &m_under->window);

    QVERIFY(m_under->prompter.messages.isEmpty());
    QCOMPARE(readAll(path), workedExample);
    QCOMPARE(m_under->doc.GetPathName(), path);
    QCOMPARE(m_under->doc.GetTitle(), u"new.cat"_s);
    QVERIFY(!m_under->doc.IsModified());
    // Hidden files are listed too, so a temporary file left behind by the save would be noticed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"new.cat"_s});
}

void TestLifecycle::ctrlSSavesInPlaceKeepingPermissions()
{
    const QString path = file(u"kept.cat"_s);
    writeAll(path, workedExample);
    // Read and write for the owner and read for the group, a mode that a newly created file would
    // hardly get by chance.
    const auto permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));
    openThroughDialog(path);
    appendRow(rows(), m_under->view.NextEntryNumber(), "added");
    m_under->doc.SetModifiedFlag();

    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    QCOMPARE(m_under->prompter.dialogs.size(), 1); // only the Open dialog
    QVERIFY(m_under->prompter.messages.isEmpty());
    QCOMPARE(readAll(path), catalogueOf(rows()));
    // QFileInfo also reports what the current user may do, in flags of their own. The mask keeps
    // just the owner, group and other bits so that the two values can be compared.
    const auto modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(path).permissions() & modeBits, permissions);
    QVERIFY(!m_under->doc.IsModified());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.cat"_s});
}

// Without a path the proposal is the title up to the first space, #, %, semicolon, slash or
// backslash: "one;two three" gives "one", since the semicolon comes before the space. Nothing is
// added to a title without an extension.
void TestLifecycle::saveAsProposal_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("Untitled") << u"Untitled"_s << false << u"Untitled"_s;
    QTest::newRow("space") << u"my covers.cat"_s << false << u"my"_s;
    QTest::newRow("hash") << u"a#b.cat"_s << false << u"a"_s;
    QTest::newRow("percent") << u"x%y"_s << false << u"x"_s;
    QTest::newRow("semicolon") << u"p;q"_s << false << u"p"_s;
    QTest::newRow("slash") << u"s/t"_s << false << u"s"_s;
    QTest::newRow("backslash") << u"b\\c"_s << false << u"b"_s;
    QTest::newRow("first of several") << u"one;two three"_s << false << u"one"_s;
    QTest::newRow("no extension added") << u"covers"_s << false << u"covers"_s;
    // The proposal is left empty here because the temporary folder is known only once the test
    // runs; the test fills it in.
    QTest::newRow("the full path") << u"ignored"_s << true << QString();
}

void TestLifecycle::saveAsProposal()
{
    QFETCH(QString, title);
    QFETCH(bool, withPath);
    QFETCH(QString, proposal);
    if (withPath) {
        writeAll(file(u"has path.cat"_s), workedExample);
        openThroughDialog(file(u"has path.cat"_s));
        // A document with a path is proposed under its full path, uncut even though the name
        // contains a space.
        proposal = file(u"has path.cat"_s);
    } else {
        m_under->doc.SetTitle(title);
    }
    // File > Save and the Save button send Save As; Ctrl+S does the same while there is no
    // path.
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE_AS, nullptr));
    QCOMPARE(m_under->prompter.dialogs.constLast().proposedName, proposal);
    // With a path, Ctrl+S would save in place and show no dialog, so there would be no proposal to
    // check.
    if (!withPath) {
        QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
        QCOMPARE(m_under->prompter.dialogs.constLast().kind,
                 framework::FileDialogRequest::Kind::saveAs);
        QCOMPARE(m_under->prompter.dialogs.constLast().proposedName, proposal);
    }
}

void TestLifecycle::newAfterOpenProposesTitleCutAtSpace()
{
    const QString path = file(u"my covers.cat"_s);
    writeAll(path, workedExample);
    openThroughDialog(path);
    // New removes the path but leaves the title "my covers.cat". Ctrl+S therefore has to ask, and
    // proposes the title cut at its space.
    m_under->view.OnFileNew();
    QCOMPARE(rows().count(), 0);
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    QCOMPARE(m_under->prompter.dialogs.size(), 2);
    QCOMPARE(m_under->prompter.dialogs.constLast().proposedName, u"my"_s);
}

void TestLifecycle::ctrlSOnFileNoLongerWritable_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("read-only") << false;
    QTest::newRow("deleted") << true;
}

// When the document's file can no longer be written in place, Ctrl+S falls back to Save As instead
// of showing a failure. The table covers a file made read-only and one that is gone.
void TestLifecycle::ctrlSOnFileNoLongerWritable()
{
    QFETCH(bool, deleted);
    const QString path = file(u"gone.cat"_s);
    writeAll(path, workedExample);
    openThroughDialog(path);
    appendRow(rows(), m_under->view.NextEntryNumber(), "unsaved");
    if (deleted)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));

    // The dialog opens with the path; cancelling it writes nothing.
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    // The Open dialog and the Save As that Ctrl+S brought up.
    QCOMPARE(m_under->prompter.dialogs.size(), 2);
    QCOMPARE(m_under->prompter.dialogs.constLast().kind,
             framework::FileDialogRequest::Kind::saveAs);
    QCOMPARE(m_under->prompter.dialogs.constLast().proposedName, path);
    // readAll gives the text "<missing>" for a file that does not exist, so this also checks that
    // a deleted file was not created again.
    QCOMPARE(readAll(path), deleted ? "<missing>"_ba : workedExample);

    // Choosing another name saves there.
    m_under->prompter.fileNames = {file(u"elsewhere.cat"_s)};
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    QCOMPARE(readAll(file(u"elsewhere.cat"_s)), catalogueOf(rows()));
    QCOMPARE(m_under->doc.GetPathName(), file(u"elsewhere.cat"_s));
}

void TestLifecycle::failedWriteKeepsExistingFile()
{
    const QString path = file(u"existing.cat"_s);
    writeAll(path, workedExample);
    openThroughDialog(path);
    // The titles alone come to 200 times 60, or 12000 bytes, more than the limit of 10000 set
    // below, so the write breaks off partway.
    for (int i = 0; i < 200; ++i)
        appendRow(rows(), m_under->view.NextEntryNumber(), QByteArray(60, 'x'));
    m_under->doc.SetModifiedFlag();
    {
        // The limit lasts only for this block; the checks after it read and list files without it.
        const FileSizeLimit limit(10000);
        QVERIFY(limit.active());
        QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    }
    QCOMPARE(m_under->prompter.dialogs.size(), 1);
    QCOMPARE(m_under->prompter.messages.size(), 1);
    // The system reports "file too large", which has no cause of its own.
    checkFailureBox(0, unknownError.arg(path));
    QCOMPARE(readAll(path), workedExample);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"existing.cat"_s});
    QCOMPARE(m_under->doc.GetPathName(), path);
    QCOMPARE(m_under->doc.GetTitle(), u"existing.cat"_s);
    // The one row read from the file and the 200 added. A failed save costs no rows and leaves the
    // flag set, so the work can still be saved elsewhere.
    QCOMPARE(rows().count(), 201);
    QVERIFY(m_under->doc.IsModified());
}

void TestLifecycle::failedWriteToNewNameLeavesNoFile()
{
    // The same 12000 bytes against a limit of 10000, but with a new name: there is no old file to
    // keep, so nothing may be left in the folder.
    for (int i = 0; i < 200; ++i)
        appendRow(rows(), m_under->view.NextEntryNumber(), QByteArray(60, 'x'));
    const QString path = file(u"fresh.cat"_s);
    m_under->prompter.fileNames = {path};
    {
        const FileSizeLimit limit(10000);
        QVERIFY(limit.active());
        QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE_AS, nullptr));
    }
    checkFailureBox(0, unknownError.arg(path));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QDir(m_dir->path()).isEmpty());
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    QCOMPARE(m_under->doc.GetTitle(), u"Untitled"_s);
    QCOMPARE(rows().count(), 200);
}

void TestLifecycle::saveIntoMissingFolder()
{
    const QString path = file(u"no such folder/x.cat"_s);
    m_under->prompter.fileNames = {path};
    QVERIFY(m_under->doc.OnCmdMsg(ID_FILE_SAVE_AS, nullptr));
    checkFailureBox(0, notFound.arg(path));
    QVERIFY(m_under->doc.GetPathName().isEmpty());
    // The missing folder is not created on the way to the failure.
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestLifecycle::saveOnFullFileSystem()
{
    const QString folder = file(u"small"_s);
    QVERIFY(QDir(m_dir->path()).mkdir(u"small"_s));
    // The titles take 400 times 100, or 40000 bytes, while the file system mounted below has 16k,
    // or 16384 bytes.
    for (int i = 0; i < 400; ++i)
        appendRow(rows(), m_under->view.NextEntryNumber(), QByteArray(100, 'z'));
    const QString existing = folder + u"/existing.cat"_s;

    // The mount and both saves happen in a child process, which passes its verdict back as an exit
    // status. QVERIFY is of no use in the child, since its report would not reach the parent's
    // test run.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // 77: no small file system to be had; 1: the save did not fail as it should.
        if (!mountPrivateTmpfs(folder, "size=16k"))
            _exit(77);
        // Written after the mount, so it lies on the small file system, where it has room. The
        // first Save As tries to replace it, and the second tries a name that does not exist yet.
        writeAll(existing, workedExample);
        m_under->prompter.fileNames = {existing, folder + u"/new.cat"_s};
        m_under->doc.OnFileSaveAs();
        m_under->doc.OnFileSaveAs();
        // Both saves must report a full disk under their own file's name, the old file must be
        // whole, and nothing else may be left, not even hidden.
        const bool right =
            m_under->prompter.messages.size() == 2 &&
            m_under->prompter.messages.at(0).text == diskFull.arg(existing) &&
            m_under->prompter.messages.at(1).text == diskFull.arg(folder + u"/new.cat"_s) &&
            readAll(existing) == workedExample &&
            QDir(folder).entryList(QDir::Files | QDir::Hidden) == QStringList{u"existing.cat"_s};
        // _exit ends the child without running destructors, so it neither removes the temporary
        // folder the parent still uses nor goes on with the remaining tests.
        _exit(right ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that exited by itself, so a crash has to be ruled
    // out first.
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        QSKIP("no private file system can be mounted here");
    QCOMPARE(WEXITSTATUS(status), 0);
}

// ---- messages and the parts around them

// What is not the file system's fault: the layout, a lack of memory, anything else.
void TestLifecycle::failureMessages_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("onOpen");
    QTest::addColumn<QString>("onSave"); // empty: the failure cannot happen while saving
    QTest::newRow("end of file") << int(FailingDoc::endOfFile) << u"Unexpected file format."_s
                                 << QString();
    QTest::newRow("bad layout") << int(FailingDoc::badSchema) << u"Unexpected file format."_s
                                << QString();
    QTest::newRow("no memory") << int(FailingDoc::noMemory) << u"Failed to open document."_s
                               << u"Failed to save document."_s;
    QTest::newRow("anything else")
        << int(FailingDoc::other) << u"Failed to open document."_s << u"Failed to save document."_s;
}

void TestLifecycle::failureMessages()
{
    QFETCH(int, failure);
    QFETCH(QString, onOpen);
    QFETCH(QString, onSave);
    const QString path = file(u"any.cat"_s);
    writeAll(path, workedExample);

    // This document stands apart from the one in m_under. Its boxes are still looked up in
    // m_under's prompter, with m_under's window as their owner, because checkFailureBox knows no
    // other.
    FailingDoc doc;
    doc.failure = static_cast<FailingDoc::Failure>(failure);
    QVERIFY(!doc.OnOpenDocument(path));
    checkFailureBox(0, onOpen);
    // The two archive failures are tried on opening only, so their rows end here.
    if (onSave.isEmpty())
        return;
    QVERIFY(!doc.OnSaveDocument(path));
    checkFailureBox(1, onSave);
    // The failing save had already handed a number to the archive, yet the file must hold its old
    // bytes and have no companion beside it.
    QCOMPARE(readAll(path), workedExample);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"any.cat"_s});
}

void TestLifecycle::waitCursorOnlyWhileReadingOrWriting()
{
    const QString path = file(u"cursor.cat"_s);
    writeAll(path, workedExample);
    // The second pass makes Serialize throw, to show that the wait cursor is taken away on the way
    // out of a failure as well as after success.
    for (const bool fails : {false, true}) {
        FailingDoc doc;
        doc.failure = fails ? FailingDoc::other : FailingDoc::none;
        QCOMPARE(doc.OnOpenDocument(path), !fails);
        QVERIFY(doc.cursorWasWait);
        QVERIFY(!QGuiApplication::overrideCursor());
        // Clears what the open left, so the check after the save can pass only if Serialize saw
        // the wait cursor again.
        doc.cursorWasWait = false;
        QCOMPARE(doc.OnSaveDocument(path), !fails);
        QVERIFY(doc.cursorWasWait);
        QVERIFY(!QGuiApplication::overrideCursor());
    }
}

// ---- the save question

namespace {

// The title is the document's, not its path: "Untitled" for new work, "mine.cat" for an opened
// file. As in checkFailureBox, a failed check returns from this helper and not from the test.
void checkQuestion(const framework::MessageBoxRequest &box, const QString &title, QWidget *owner)
{
    QCOMPARE(box.text, u"Save changes to %1?"_s.arg(title));
    QCOMPARE(box.caption, u"Tembrolia"_s);
    QCOMPARE(box.icon, framework::MessageBoxRequest::Icon::exclamation);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(box.owner, owner);
}

// Shared by the tests of New and Open, where the same answers must have the same effect. goesOn
// tells whether the New or Open is carried out, and saved whether the old rows reach a file.
void addAnswerRows()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("saveChosen"); // Yes: the Save As dialog is answered, not cancelled
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes") << QMessageBox::Yes << true << true << true;
    // Cancelling the Save As counts as cancelling the whole action; otherwise a Yes could end with
    // the rows lost.
    QTest::newRow("yes, then Save As cancelled") << QMessageBox::Yes << false << false << false;
    QTest::newRow("no") << QMessageBox::No << false << true << false;
    QTest::newRow("cancel") << QMessageBox::Cancel << false << false << false;
    // Closing the box without a choice works like Cancel.
    QTest::newRow("box closed") << QMessageBox::NoButton << false << false << false;
}

} // namespace

void TestLifecycle::saveQuestionOnNew_data()
{
    addAnswerRows();
}

void TestLifecycle::saveQuestionOnNew()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, saveChosen);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);
    appendRow(rows(), m_under->view.NextEntryNumber(), "unsaved");
    m_under->doc.SetModifiedFlag();
    const QByteArray work = catalogueOf(rows());
    const QString target = file(u"saved.cat"_s);
    m_under->prompter.answers = {answer};
    // An empty name makes the prompter cancel the dialog, if one comes up at all.
    m_under->prompter.fileNames = {saveChosen ? target : QString()};

    QVERIFY(m_under->view.OnCmdMsg(ID_FILE_NEW, nullptr));
    QCOMPARE(m_under->prompter.messages.size(), 1);
    checkQuestion(m_under->prompter.messages.constFirst(), u"Untitled"_s, &m_under->window);
    QCOMPARE(rows().count(), goesOn ? 0 : 1);
    QCOMPARE(readAll(target), saved ? work : "<missing>"_ba);
    // When New goes ahead the flag is cleared, after a No too, since the rows it stood for are
    // gone. Otherwise it stays set.
    QCOMPARE(m_under->doc.IsModified(), !goesOn);
    // New keeps the title that the save has just given the document.
    if (saved)
        QCOMPARE(m_under->doc.GetTitle(), u"saved.cat"_s);
}

void TestLifecycle::saveQuestionOnOpen_data()
{
    addAnswerRows();
}

void TestLifecycle::saveQuestionOnOpen()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, saveChosen);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);
    const QString other = file(u"other.cat"_s);
    writeAll(other, workedExample);
    appendRow(rows(), m_under->view.NextEntryNumber(), "unsaved");
    appendRow(rows(), m_under->view.NextEntryNumber(), "unsaved too");
    m_under->doc.SetModifiedFlag();
    const QByteArray work = catalogueOf(rows());
    const QString target = file(u"saved.cat"_s);
    m_under->prompter.answers = {answer};
    // After a Yes the Save As dialog takes the first name and the Open dialog the second. For the
    // other answers there is no Save As, so an extra first name would go to the Open dialog by
    // mistake.
    if (answer == QMessageBox::Yes)
        m_under->prompter.fileNames = {saveChosen ? target : QString(), other};
    else
        m_under->prompter.fileNames = {other};

    m_under->doc.OnFileOpen();
    // The question comes first, as with New and Exit; the Open dialog only when the user goes on.
    QCOMPARE(m_under->prompter.messages.size(), 1);
    const auto &dialogs = m_under->prompter.dialogs;
    // The last dialog is an Open exactly when the action goes on. After a Yes with a cancelled
    // Save As the last one is that Save As, and after Cancel there is none.
    QCOMPARE(!dialogs.isEmpty() &&
                 dialogs.constLast().kind == framework::FileDialogRequest::Kind::open,
             goesOn);
    checkQuestion(m_under->prompter.messages.constFirst(), u"Untitled"_s, &m_under->window);
    QCOMPARE(readAll(target), saved ? work : "<missing>"_ba);
    // other.cat holds one row and the unsaved list two, so the count tells which of them is in the
    // list.
    QCOMPARE(rows().count(), goesOn ? 1 : 2);
    QCOMPARE(m_under->doc.GetPathName(), goesOn ? other : QString());
    QCOMPARE(m_under->doc.IsModified(), !goesOn);
}

// A No gives permission to drop the changes, but they are dropped only when a file is chosen.
// Cancelling the dialog after it leaves the rows and the flag as they were.
void TestLifecycle::openCancelledAfterNoDiscardsNothing()
{
    appendRow(rows(), m_under->view.NextEntryNumber(), "unsaved");
    m_under->doc.SetModifiedFlag();
    const QByteArray work = catalogueOf(rows());
    m_under->prompter.answers = {QMessageBox::No};
    m_under->prompter.fileNames = {QString()};

    m_under->doc.OnFileOpen();
    QCOMPARE(m_under->prompter.messages.size(), 1);
    QCOMPARE(m_under->prompter.dialogs.size(), 1);
    QCOMPARE(m_under->prompter.dialogs.constFirst().kind, framework::FileDialogRequest::Kind::open);
    QCOMPARE(catalogueOf(rows()), work);
    QVERIFY(m_under->doc.IsModified());
    // And the next Open asks again.
    m_under->prompter.answers = {QMessageBox::Cancel};
    m_under->doc.OnFileOpen();
    QCOMPARE(m_under->prompter.messages.size(), 2);
    // Still the single dialog from the first try: the Cancel stopped the second before its dialog.
    QCOMPARE(m_under->prompter.dialogs.size(), 1);
}

void TestLifecycle::saveQuestionOnClose_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("hasPath");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("closes");
    QTest::newRow("yes, in place") << QMessageBox::Yes << true << false << true;
    QTest::newRow("yes, the save fails") << QMessageBox::Yes << true << true << false;
    QTest::newRow("yes, through Save As") << QMessageBox::Yes << false << false << true;
    QTest::newRow("no") << QMessageBox::No << true << false << true;
    QTest::newRow("cancel") << QMessageBox::Cancel << true << false << false;
}

void TestLifecycle::saveQuestionOnClose()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, hasPath);
    QFETCH(bool, saveFails);
    QFETCH(bool, closes);
    const QString path = file(u"mine.cat"_s);
    if (hasPath) {
        writeAll(path, workedExample);
        openThroughDialog(path);
    }
    // The titles come to 12000 bytes, over the 10000 allowed in the row where the save has to
    // fail.
    for (int i = 0; i < 200; ++i)
        appendRow(rows(), m_under->view.NextEntryNumber(), QByteArray(60, 'y'));
    m_under->doc.SetModifiedFlag();
    const QByteArray work = catalogueOf(rows());
    m_under->prompter.answers = {answer};
    // Used only when the document has no path and the Yes leads to Save As. With a path the save
    // goes in place and the name stays in the queue.
    m_under->prompter.fileNames = {path};
    const int dialogsBefore = int(m_under->prompter.dialogs.size());

    bool mayClose = false;
    {
        // Held by pointer so that the limit exists only in the failing row, and inside a block so
        // that it is gone before the files are read back.
        std::unique_ptr<FileSizeLimit> limit;
        if (saveFails)
            limit = std::make_unique<FileSizeLimit>(10000);
        // SaveModified asks the question, saves if told to, and returns whether the window may
        // close. A failed save returns false, so the window stays open with the unsaved rows.
        mayClose = m_under->doc.SaveModified();
    }
    QCOMPARE(mayClose, closes);
    checkQuestion(m_under->prompter.messages.constFirst(), hasPath ? u"mine.cat"_s : u"Untitled"_s,
                  &m_under->window);
    QCOMPARE(int(m_under->prompter.dialogs.size()) - dialogsBefore, hasPath ? 0 : 1);
    const bool saved = answer == QMessageBox::Yes && !saveFails;
    // A successful save leaves the new rows in the file. Otherwise the file keeps its old bytes,
    // or does not exist if the document had no path.
    QCOMPARE(readAll(path), saved ? work : hasPath ? workedExample : "<missing>"_ba);
    // Box 0 is the question, so the failure is box 1.
    if (saveFails)
        checkFailureBox(1, unknownError.arg(path));
    // After a No the window may close, yet the flag stays set, because nothing was saved.
    QCOMPARE(m_under->doc.IsModified(), !saved);

    // With nothing unsaved, nothing is asked.
    m_under->doc.SetModifiedFlag(false);
    QVERIFY(m_under->doc.SaveModified());
    QCOMPARE(m_under->prompter.messages.size(), saveFails ? 2 : 1);
}

void TestLifecycle::modifiedFlagAfterEachEvent()
{
    const QString path = file(u"flag.cat"_s);
    writeAll(path, workedExample);
    const QString empty = file(u"flag-empty.cat"_s);
    writeAll(empty, {});

    m_under->doc.SetModifiedFlag();
    // Assigning the list, rather than adding to it, gives each step exactly one answer, whether or
    // not the step before used its own.
    m_under->prompter.answers = {QMessageBox::No};
    openThroughDialog(path);
    QVERIFY(!m_under->doc.IsModified());

    m_under->doc.SetModifiedFlag();
    m_under->prompter.answers = {QMessageBox::No};
    openThroughDialog(empty);
    // A file of no bytes clears the flag like any other, although it leaves the rows in place.
    QVERIFY(!m_under->doc.IsModified());

    // A file that cannot be opened leaves the flag as it was.
    m_under->doc.SetModifiedFlag();
    m_under->prompter.answers = {QMessageBox::No};
    QVERIFY(!m_under->doc.OpenDocumentFile(file(u"none.cat"_s)));
    QVERIFY(m_under->doc.IsModified());

    m_under->prompter.answers = {QMessageBox::No};
    // The flag is still set from the open that failed, so New asks its question and takes the No.
    m_under->view.OnFileNew();
    QVERIFY(!m_under->doc.IsModified());

    m_under->doc.SetModifiedFlag();
    m_under->prompter.fileNames = {file(u"flag-saved.cat"_s)};
    m_under->doc.OnFileSaveAs();
    QVERIFY(!m_under->doc.IsModified());
}

// ---- the edges of the file system

void TestLifecycle::saveTargetsAreJudged_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("inPlace"); // Ctrl+S on the open file, else Save As
    for (const savetargets::Case &c : savetargets::cases) {
        // addRow formats its text like printf, so each kind gets a row name of its own. Kinds
        // expected to be replaced get a second row that saves through Ctrl+S on the opened file.
        QTest::addRow("save as to a %s", c.kind)
            << QString::fromLatin1(c.kind) << static_cast<int>(c.outcome) << false;
        if (c.outcome == savetargets::Outcome::replaced)
            QTest::addRow("ctrl+s to a %s", c.kind)
                << QString::fromLatin1(c.kind) << static_cast<int>(c.outcome) << true;
    }
}

void TestLifecycle::saveTargetsAreJudged()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(bool, inPlace);
    const QByteArray old = workedExample;
    QString skip;
    const QString aim = savetargets::make(kind, m_dir->path(), old, &skip);
    // An empty name means that this kind of target cannot be made here, and "skip" then holds the
    // reason.
    if (aim.isEmpty())
        QSKIP(qPrintable(skip));
    if (inPlace)
        openThroughDialog(aim);
    // Makes the rows differ from the old bytes, so that a replaced file can be told from an
    // untouched one.
    appendRow(rows(), m_under->view.NextEntryNumber(), "new");
    const QByteArray written = catalogueOf(rows());
    // Taken just before the save, so that verify can compare the target with its state at this
    // moment.
    const savetargets::Before before = savetargets::record(aim);
    const QString pathBefore = m_under->doc.GetPathName();
    // Leaves only the boxes of the save itself, so a refusal is message 0.
    m_under->prompter.messages.clear();

    bool saved = false;
    if (inPlace) {
        // The document was opened from the target, so it has a path and the save goes in place
        // without a dialog.
        saved = m_under->doc.DoFileSave();
        QCOMPARE(m_under->prompter.dialogs.size(), 1); // only the Open dialog
    } else {
        m_under->prompter.fileNames.append(aim);
        saved = m_under->doc.DoSave(m_under->doc.GetPathName(), true);
    }
    if (outcome == int(savetargets::Outcome::refused)) {
        QVERIFY(!saved);
        QCOMPARE(m_under->prompter.messages.size(), 1);
        checkFailureBox(0, u"Access to %1 was denied."_s.arg(aim));
        QCOMPARE(m_under->doc.GetPathName(), pathBefore);
    } else {
        QVERIFY(saved);
        QVERIFY(m_under->prompter.messages.isEmpty());
        QCOMPARE(m_under->doc.GetPathName(), aim); // the link's name, not its file's
    }
    // Runs for both outcomes: a refused target has to be checked on disk as well as a replaced
    // one.
    savetargets::verify(kind, savetargets::Outcome(outcome), aim, before, old, written);
}

void TestLifecycle::openReadsAFifoAsAStream()
{
    const QString fifo = file(u"covers.fifo"_s);
    // A pipe has no length to go by, so it must not be treated like the file of no bytes in
    // openOfZeroLengthFileKeepsRows, or nothing would be read.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QByteArray bytes = workedExample;
    // Opening a pipe for writing waits until someone opens it for reading, and the other way
    // round. The writer therefore needs a process of its own, while this one reads.
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        const bool put = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) ==
                                        ssize_t(bytes.size());
        // The child leaves here on every path and does not reach the checks below or the cleanup
        // of the parent's folder.
        _exit(put ? 0 : 1);
    }
    QVERIFY(writer > 0);
    openThroughDialog(fifo);
    int status = 0;
    // Collects the child, so that it does not stay behind as a finished process.
    QCOMPARE(::waitpid(writer, &status, 0), writer);
    QVERIFY(m_under->prompter.messages.isEmpty());
    QCOMPARE(catalogueOf(rows()), bytes);
    QCOMPARE(m_under->doc.GetPathName(), fifo);
}

void TestLifecycle::openOfDeviceThatNeverEnds()
{
    if (!QFile::exists(u"/dev/zero"_s))
        QSKIP("no /dev/zero");
    appendRow(rows(), m_under->view.NextEntryNumber(), "kept?");
    // The device gives zero bytes without end, so the test passes only if the read gives up by
    // itself and reports the format.
    openThroughDialog(u"/dev/zero"_s);
    QCOMPARE(m_under->prompter.messages.size(), 1);
    checkFailureBox(0, u"Unexpected file format."_s);
    QVERIFY(m_under->doc.GetPathName().isEmpty());
}

void TestLifecycle::openOfNameNotInTheLocalesEncoding()
{
    // caf\xE9.cat, as the command line hands it over.
    const QByteArray bytes = QFile::encodeName(m_dir->path()) + "/caf\xE9.cat";
    const QString name = core::decodeLocalName(bytes);
    // The decoded name must turn back into exactly the same bytes, or it would stand for a
    // different file.
    QCOMPARE(core::encodeLocalName(name), bytes);
    QVERIFY(!m_under->doc.OpenDocumentFile(name));
    QCOMPARE(m_under->prompter.messages.size(), 1);
    // The message shows the byte spelled out as a backslash, x, E and 9; the doubled backslash in
    // the literal stands for one.
    checkFailureBox(0, u"%1 contains an invalid path."_s.arg(m_dir->path() + u"/caf\\xE9.cat"_s));
}

void TestLifecycle::numbersGoOnAfterTheHighestRead()
{
    // Three entries, #00001 deleted, saved, opened again: the next entry is #00004.
    const QString path = file(u"covers.cat"_s);
    for (int i = 0; i < 3; ++i)
        appendRow(rows(), m_under->view.NextEntryNumber(), "t");
    rows().deleteRow(0);
    // Saving, New and opening are called directly here, without dialogs or questions.
    QVERIFY(m_under->doc.OnSaveDocument(path));
    m_under->doc.OnNewDocument();
    QVERIFY(m_under->doc.OnOpenDocument(path));
    QCOMPARE(rows().count(), 2);
    // Two rows come back, so numbering by their count would give #00003, which is already in use.
    // The highest id read is #00003, so the next is #00004.
    QCOMPARE(m_under->view.NextEntryNumber(), QByteArray("#00004"));
}

// Creates the application object that the windows and the cursor checks need, then runs the slots.
// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_MAIN(TestLifecycle)
#include "test_lifecycle.moc"
