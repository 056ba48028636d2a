// The real Open and Save As dialogs as the document asks for them: what they refuse, what they
// ask, and that they leave the current directory alone.

#include "framework/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs `step` on the modal widget of type T as soon as one is up. Gives up after a few seconds,
// rejecting whatever dialog is up so that the test ends instead of waiting for ever.
template <class T> void whenModal(std::function<void(T *)> step, bool *ran = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, ran, tries] {
        if (auto *widget = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            if (ran)
                *ran = true;
            step(widget);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    });
    timer->start();
}

void typeName(QFileDialog *dialog, const QString &name)
{
    auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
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
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        filter = dialog->selectedNameFilter();
        mode = dialog->fileMode();
        if (auto *files = dialog->findChild<QFileSystemModel *>())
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

void TestFileDialogs::openRefusesMissingFile()
{
    bool warned = false;
    bool stillOpen = false;
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        QPointer<QFileDialog> guard(dialog);
        whenModal<QMessageBox>(
            [&, guard](QMessageBox *box) {
                box->accept();
                stillOpen = guard && guard->isVisible();
                if (guard)
                    guard->reject();
            },
            &warned);
        typeName(dialog, m_dir.filePath(u"missing.cat"_s));
    });
    QVERIFY(m_prompter.fileDialog(openRequest()).isEmpty());
    QVERIFY(warned);
    QVERIFY(stillOpen);
}

void TestFileDialogs::saveRefusesMissingFolder()
{
    QString warning;
    bool stillOpen = false;
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        QPointer<QFileDialog> guard(dialog);
        whenModal<QMessageBox>([&, guard](QMessageBox *box) {
            warning = box->text();
            box->accept();
            stillOpen = guard && guard->isVisible();
            if (guard)
                guard->reject();
        });
        typeName(dialog, m_dir.filePath(u"no such folder/x.cat"_s));
    });
    QVERIFY(m_prompter.fileDialog(saveRequest(u"Untitled"_s)).isEmpty());
    QVERIFY2(warning.contains(u"folder does not exist"_s), qPrintable(warning));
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
    QString question;
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        QPointer<QFileDialog> guard(dialog);
        whenModal<QMessageBox>([&, guard](QMessageBox *box) {
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
            if (!replace && guard)
                guard->reject();
        });
        typeName(dialog, existing);
    });
    QCOMPARE(m_prompter.fileDialog(saveRequest(u"Untitled"_s)), replace ? existing : QString());
    QVERIFY2(question.contains(u"already exists"_s), qPrintable(question));
}

void TestFileDialogs::saveShowsProposal_data()
{
    QTest::addColumn<QString>("proposal");
    QTest::addColumn<QString>("nameBox");
    QTest::addColumn<QString>("folder");
    QTest::newRow("a title") << u"Untitled"_s << u"Untitled"_s << QString();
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
    whenModal<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        shownName = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->text();
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    QVERIFY(m_prompter.fileDialog(saveRequest(proposal)).isEmpty());
    QCOMPARE(title, u"Save As"_s);
    QCOMPARE(shownName, nameBox);
    if (!folder.isEmpty())
        QCOMPARE(shownFolder, folder);
}

void TestFileDialogs::currentDirectoryStays()
{
    QVERIFY(QDir(m_dir.path()).mkdir(u"elsewhere"_s));
    const QString chosen = m_dir.filePath(u"elsewhere/a.cat"_s);
    touch(chosen);
    const QString before = QDir::currentPath();
    whenModal<QFileDialog>([&](QFileDialog *dialog) { typeName(dialog, chosen); });
    QCOMPARE(m_prompter.fileDialog(openRequest()), chosen);
    QCOMPARE(QDir::currentPath(), before);
    whenModal<QFileDialog>(
        [&](QFileDialog *dialog) { typeName(dialog, m_dir.filePath(u"elsewhere/b.cat"_s)); });
    QCOMPARE(m_prompter.fileDialog(saveRequest(u"Untitled"_s)),
             m_dir.filePath(u"elsewhere/b.cat"_s));
    QCOMPARE(QDir::currentPath(), before);
}

QTEST_MAIN(TestFileDialogs)
#include "test_filedialogs.moc"
