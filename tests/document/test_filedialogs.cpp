// The real Open and Save As dialogs as the document asks for them: what they refuse, what they
// ask, and that they leave the current directory alone.

#include "framework/prompter.h"
#include "support/modaldialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Return in the name box accepts the dialog as it would for a user. The edit is found by the
// object name it has in Qt's own dialog, so a native dialog would stop at the check. QVERIFY
// leaves only this helper, and the caller goes on.
void typeName(QFileDialog &dialog, const QString &name)
{
    auto *edit = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(edit);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The requests as the document makes them.
framework::FileDialogRequest allFilesRequest(framework::FileDialogRequest::Kind kind,
                                             const QString &title)
{
    framework::FileDialogRequest request;
    request.kind = kind;
    request.title = title;
    request.filterName = u"All Files (*.*)"_s;
    request.filterPattern = u"*.*"_s;
    return request;
}

framework::FileDialogRequest openRequest()
{
    auto request = allFilesRequest(framework::FileDialogRequest::Kind::open, u"Open"_s);
    request.fileMustExist = true;
    return request;
}

framework::FileDialogRequest saveRequest(const QString &proposal)
{
    auto request = allFilesRequest(framework::FileDialogRequest::Kind::saveAs, u"Save As"_s);
    request.proposedName = proposal;
    request.folderMustExist = true;
    request.confirmReplace = true;
    return request;
}

// Opening for writing creates the file, or empties one that is already there, so both rows of a
// data-driven test can touch the same name.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openShowsEveryFile();
    void openRefusesMissingFile();
    void saveRefusesMissingFolder();
    void saveAsksBeforeReplacing_data();
    void saveAsksBeforeReplacing();
    void saveShowsProposal_data();
    void saveShowsProposal();
    void currentDirectoryStays();

private:
    // QtTest runs the slots on one object, so this folder and its files are shared by the tests. A
    // test that needs a name to be absent must pick one that no other test creates.
    QTemporaryDir m_dir;
    framework::WidgetPrompter m_prompter;
};

void TestFileDialogs::init()
{
    QVERIFY(m_dir.isValid());
}

void TestFileDialogs::openShowsEveryFile()
{
    const QString plain = m_dir.filePath(u"covers"_s);
    touch(plain);
    QString title, filter;
    QStringList patterns;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The step has to be in place before fileDialog is called, because that call returns only once
    // the dialog is closed. What is to be compared is copied out while the dialog is open.
    const ModalStep<QFileDialog> open([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        filter = dialog.selectedNameFilter();
        mode = dialog.fileMode();
        // The model's own filters decide what is listed, and they may differ from the "*.*" that
        // the user reads. Without a model the list stays empty and the comparison fails.
        if (auto *files = dialog.findChild<QFileSystemModel *>())
            patterns = files->nameFilters();
        typeName(dialog, plain);
    });
    QCOMPARE(m_prompter.fileDialog(openRequest()), plain);
    QCOMPARE(title, u"Open"_s);
    QCOMPARE(filter, u"All Files (*.*)"_s);
    QCOMPARE(mode, QFileDialog::ExistingFile);
    // A name without a dot is listed too.
    QCOMPARE(patterns, QStringList{u"*"_s});
}

// The warning comes up over the file dialog, which stays open behind it until it is
// rejected.
void TestFileDialogs::openRefusesMissingFile()
{
    bool stillOpen = false;
    const ModalStep<QFileDialog> open([&](QFileDialog &dialog) {
        // The warning blocks inside the key press that typeName sends. This inner step must
        // therefore exist before typeName is called and live until it returns.
        const ModalStep<QMessageBox> warning([&](QMessageBox &box) {
            box.accept();
            stillOpen = dialog.isVisible();
        });
        typeName(dialog, m_dir.filePath(u"missing.cat"_s));
    });
    QVERIFY(m_prompter.fileDialog(openRequest()).isEmpty());
    QVERIFY(stillOpen);
}

void TestFileDialogs::saveRefusesMissingFolder()
{
    QString text;
    bool stillOpen = false;
    const ModalStep<QFileDialog> save([&](QFileDialog &dialog) {
        const ModalStep<QMessageBox> warning([&](QMessageBox &box) {
            text = box.text();
            box.accept();
            stillOpen = dialog.isVisible();
        });
        typeName(dialog, m_dir.filePath(u"no such folder/x.cat"_s));
    });
    QVERIFY(m_prompter.fileDialog(saveRequest(u"Untitled"_s)).isEmpty());
    QVERIFY2(text.contains(u"folder does not exist"_s), qPrintable(text));
    QVERIFY(stillOpen);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(u"no such folder"_s)));
}

void TestFileDialogs::saveAsksBeforeReplacing_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestFileDialogs::saveAsksBeforeReplacing()
{
    QFETCH(bool, replace);
    const QString existing = m_dir.filePath(u"there.cat"_s);
    touch(existing);
    QString text;
    const ModalStep<QFileDialog> save([&](QFileDialog &dialog) {
        const ModalStep<QMessageBox> question([&](QMessageBox &box) {
            text = box.text();
            // Yes ends the file dialog with the path. No closes only the question, and the request
            // must then end with an empty string.
            box.button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        typeName(dialog, existing);
    });
    QCOMPARE(m_prompter.fileDialog(saveRequest(u"Untitled"_s)), replace ? existing : QString());
    QVERIFY2(text.contains(u"already exists"_s), qPrintable(text));
}

void TestFileDialogs::saveShowsProposal_data()
{
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<QString>("nameBox");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a title") << u"Untitled"_s << u"Untitled"_s << QString();
    // The test puts the temporary folder in place of "%DIR%". With a folder /t the proposal is
    // "/t/my covers.cat", which the dialog must split into the name "my covers.cat" and the folder
    // "/t".
    QTest::newRow("a full path") << u"%DIR%/my covers.cat"_s << u"my covers.cat"_s << u"%DIR%"_s;
}

void TestFileDialogs::saveShowsProposal()
{
    QFETCH(QString, proposal);
    QFETCH(QString, nameBox);
    QFETCH(QString, folder);
    proposal.replace(u"%DIR%"_s, m_dir.path());
    folder.replace(u"%DIR%"_s, m_dir.path());
    QString shownName, shownFolder, title;
    const ModalStep<QFileDialog> save([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        shownName = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s)->text();
        shownFolder = dialog.directory().absolutePath();
        dialog.reject();
    });
    QVERIFY(m_prompter.fileDialog(saveRequest(proposal)).isEmpty());
    QCOMPARE(title, u"Save As"_s);
    QCOMPARE(shownName, nameBox);
    // For a bare title the folder depends on where the dialog starts, so the table leaves it
    // empty.
    if (!folder.isEmpty())
        QCOMPARE(shownFolder, folder);
}

void TestFileDialogs::currentDirectoryStays()
{
    // mkdir returns false for a folder that already exists, so no other test may create
    // "elsewhere" in the shared folder.
    QVERIFY(QDir(m_dir.path()).mkdir(u"elsewhere"_s));
    const QString chosen = m_dir.filePath(u"elsewhere/a.cat"_s);
    touch(chosen);
    const QString before = QDir::currentPath();
    {
        // The braces end this step before the next one is set up, so only one at a time waits for
        // a file dialog.
        const ModalStep<QFileDialog> open([&](QFileDialog &dialog) { typeName(dialog, chosen); });
        QCOMPARE(m_prompter.fileDialog(openRequest()), chosen);
    }
    QCOMPARE(QDir::currentPath(), before);
    // The name b.cat is not taken yet, so no question about replacing comes up, which nothing here
    // would answer.
    const QString saved = m_dir.filePath(u"elsewhere/b.cat"_s);
    {
        const ModalStep<QFileDialog> save([&](QFileDialog &dialog) { typeName(dialog, saved); });
        QCOMPARE(m_prompter.fileDialog(saveRequest(u"Untitled"_s)), saved);
    }
    QCOMPARE(QDir::currentPath(), before);
}

QTEST_MAIN(TestFileDialogs)
#include "test_filedialogs.moc"
