/*
 * Checks how the program starts and ends, at two levels. The earlier tests run the application
 * object inside the test process through ShellSession, then look at the frame, document and view
 * it made, the messages ScriptedPrompter recorded and the geometry file. The later ones launch the
 * built program as a child process in a temporary directory, with its environment or standard
 * output altered, and compare exit code and printed text. Where a slot has a partner ending in
 * _data, Qt Test runs it once for each row the partner adds.
 */
#include "framework/doctemplate.h"
#include "framework/mainwindow.h"
#include "res/resource.h"
#include "support/scriptedprompter.h"
#include "support/shellsession.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

// Start-up as from a shell: the command line, the profile, the first window, the exit status.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // Tests visibility instead of expecting an empty list, because a hidden top-level widget is no
    // window to the user. Being no slot, it is not run as a test.
    static bool noWindowShown()
    {
        for (const QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                return false;
        }
        return true;
    }

private slots:
    // Unknown flags and a bare "--" must leave the same state as no arguments at all, so these
    // rows share one set of expectations.
    void withoutArgumentsAnEmptyUntitledCatalogue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown flag") << QStringList{QStringLiteral("-x")};
        QTest::newRow("unknown long flags")
            << QStringList{QStringLiteral("--x"), QStringLiteral("-y=1")};
        QTest::newRow("end of flags") << QStringList{QStringLiteral("--")};
    }
    void withoutArgumentsAnEmptyUntitledCatalogue()
    {
        QFETCH(QStringList, arguments);
        ShellSession session(arguments);
        QVERIFY(session.started());
        CMainFrame *frame = session.frame();
        QVERIFY(frame && frame->isVisible());
        QCOMPARE(frame->windowTitle(), QStringLiteral("Tembrolia"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tembrolia"));
        framework::Document *document = frame->GetActiveDocument();
        QCOMPARE(document->GetTitle(), QStringLiteral("Untitled"));
        QCOMPARE(document->GetPathName(), QString());
        CTembroliaView *view = session.view();
        QCOMPARE(view->model()->columnCount(), 8);
        QCOMPARE(view->model()->headerData(7, Qt::Horizontal).toString(),
                 QStringLiteral("Additional remarks"));
        QCOMPARE(view->rows().count(), 0);
        QCOMPARE(view->m_bInitialized, 1);
        // Numbering begins at 1 when there are no rows to continue from.
        QCOMPARE(view->m_nNextNumber, 1);
        QCOMPARE(framework::mainWindow(), frame);
        // The geometry file was read (and so made) before the window existed.
        QCOMPARE(session.geometryFile(), QByteArray());
    }

    void catalogueOnTheCommandLineIsShownWithItsNumbering_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QStringList>("more");
        QTest::newRow("absolute path") << true << QStringList{};
        QTest::newRow("relative path") << false << QStringList{};
        QTest::newRow("second name ignored") << true << QStringList{QStringLiteral("missing.cat")};
        QTest::newRow("after a flag") << true << QStringList{QStringLiteral("-x")};
    }
    void catalogueOnTheCommandLineIsShownWithItsNumbering()
    {
        QFETCH(bool, absolute);
        QFETCH(QStringList, more);
        // With false the session waits for start() below, so the catalogue can be written and the
        // command line set first.
        ShellSession session({}, false);
        const QString file = session.path(QStringLiteral("three.cat"));
        QVERIFY(writeCatalogue(file, 3));
        QStringList arguments;
        // A flag goes before the file name and a second name after it: the rows give "-x <path>"
        // and "<path> missing.cat".
        if (more.contains(QStringLiteral("-x")))
            arguments << more;
        arguments << (absolute ? file : QStringLiteral("three.cat"));
        if (!more.contains(QStringLiteral("-x")))
            arguments << more;
        // The list is a whole command line, so its first entry is the program's name and not an
        // argument.
        session.app().SetCommandLine(QStringList{QStringLiteral("tembrolia")} + arguments);
        // Set up before the start so that it sees messages from it. None may come: a second name
        // that was opened after all would bring up the "was not found" message.
        ScriptedPrompter prompter;
        QVERIFY(session.start());
        QCOMPARE(prompter.messages.size(), 0);
        CTembroliaView *view = session.view();
        QCOMPARE(view->rows().count(), 3);
        QCOMPARE(view->rows().cellText(0, 1), QByteArrayView("handle1"));
        // Column 0 holds the entry number. The last of three rows has #00003, which is why the
        // next number below is 4.
        QCOMPARE(view->rows().cellText(2, 0), QByteArrayView("#00003"));
        QCOMPARE(view->model()->columnCount(), 8);
        QCOMPARE(view->m_nNextNumber, 4);
        QCOMPARE(view->m_nSortColumn, 0);
        QCOMPARE(view->m_bSortAscending, 1);
        framework::Document *document = session.frame()->GetActiveDocument();
        // The document keeps an absolute path even in the row that gives only "three.cat".
        QCOMPARE(document->GetPathName(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(document->GetTitle(), QStringLiteral("three.cat"));
        // The window title stays the bare program name although the document has a title of its
        // own.
        QCOMPARE(session.frame()->windowTitle(), QStringLiteral("Tembrolia"));
        QVERIFY(session.frame()->isVisible());
        // The number as text is padded to five digits: 4 gives "#00004".
        QCOMPARE(view->NextEntryNumber(), QByteArray("#00004"));
    }

    // Without the "--" this name would be taken for an unknown flag and ignored, and the catalogue
    // would be empty and untitled.
    void nameBeginningWithADashOpensAfterTheEndOfFlags()
    {
        ShellSession session({}, false);
        QVERIFY(writeCatalogue(session.path(QStringLiteral("-covers.cat")), 2));
        session.app().SetCommandLine(
            {QStringLiteral("tembrolia"), QStringLiteral("--"), QStringLiteral("-covers.cat")});
        QVERIFY(session.start());
        QCOMPARE(session.view()->rows().count(), 2);
        QCOMPARE(session.frame()->GetActiveDocument()->GetTitle(), QStringLiteral("-covers.cat"));
    }

    // A file of no bytes counts as a catalogue without entries, unlike the three-byte file of the
    // next test, which is refused. The document still takes the file's path.
    void emptyFileOnTheCommandLineGivesAnEmptyCatalogueWithItsPath()
    {
        ShellSession session({}, false);
        const QString file = session.path(QStringLiteral("empty.cat"));
        // The temporary QFile creates the file and closes it at the end of the statement, before
        // the program reads it.
        QFile(file).open(QIODevice::WriteOnly);
        session.app().SetCommandLine({QStringLiteral("tembrolia"), file});
        ScriptedPrompter prompter;
        QVERIFY(session.start());
        QCOMPARE(prompter.messages.size(), 0);
        QCOMPARE(session.view()->rows().count(), 0);
        QCOMPARE(session.view()->m_nNextNumber, 1);
        QCOMPARE(session.frame()->GetActiveDocument()->GetPathName(), file);
    }

    void fileThatCannotBeReadEndsStartUpWithStatus1_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QStringLiteral("missing.cat") << QByteArray()
                                 << QStringLiteral("%1 was not found.");
        QTest::newRow("three bytes") << QStringLiteral("short.cat") << QByteArray("abc")
                                     << QStringLiteral("Unexpected file format.");
    }
    void fileThatCannotBeReadEndsStartUpWithStatus1()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        ShellSession session({name}, false);
        // isNull() and not isEmpty(): a null array means that no file is made, while an empty one
        // would mean a file of no bytes.
        if (!content.isNull()) {
            // The inner scope matters: leaving it flushes and closes the file, so Run() finds all
            // its bytes.
            QFile file(session.path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ScriptedPrompter prompter;
        // The reply is queued beforehand, because the message comes up inside Run() and the test
        // gets control back only when that returns.
        prompter.answers << QMessageBox::Ok;
        QCOMPARE(session.app().Run(), 1);
        QVERIFY(!session.app().GetMainWnd());
        QVERIFY(noWindowShown());
        // Read, and so made, before the window existed; never written.
        QCOMPARE(session.geometryFile(), QByteArray());
        QCOMPARE(prompter.messages.size(), 1);
        // The missing file is named by its full path, though the command line gave only the name.
        // The other message has no %1, and arg() on a text without a place marker makes Qt print a
        // warning.
        QCOMPARE(prompter.messages[0].text,
                 message.contains(QLatin1String("%1")) ? message.arg(session.path(name)) : message);
        QCOMPARE(prompter.messages[0].caption, QStringLiteral("Tembrolia"));
        QCOMPARE(prompter.messages[0].icon, framework::MessageBoxRequest::Icon::exclamation);
    }

    void normalCloseEndsWithStatus0AndWritesTheGeometry_data()
    {
        QTest::addColumn<bool>("exitCommand");
        QTest::newRow("close box") << false;
        QTest::newRow("File > Exit") << true;
    }
    void normalCloseEndsWithStatus0AndWritesTheGeometry()
    {
        QFETCH(bool, exitCommand);
        ShellSession session({}, false);
        // Run() returns only when the program ends, so the closing is queued beforehand and
        // carried out by the event loop. The captured references stay good because this function
        // is still inside Run() then.
        QTimer::singleShot(0, qApp, [&] {
            if (exitCommand)
                QVERIFY(session.chooseMenuItem(QStringLiteral("&File"), ID_APP_EXIT));
            else
                session.frame()->close();
        });
        QCOMPARE(session.app().Run(), 0);
        // Start-up alone leaves this file empty, as the tests above check; the normal close is
        // what fills it.
        QCOMPARE(session.geometryFile().size(), 16);
    }

    void profileIsNamedAndHoldsNothing()
    {
        ShellSession session;
        QVERIFY(session.started());
        QCOMPARE(QCoreApplication::organizationName(),
                 QStringLiteral("Local AppWizard-Generated Applications"));
        QCOMPARE(session.app().GetRegistryKey(), QCoreApplication::organizationName());
        // A default QSettings takes its place from the organization and application names, so it
        // must be made after the session has set them. It then opens the program's own profile.
        const QSettings profile;
        QCOMPARE(profile.applicationName(), QStringLiteral("Tembrolia"));
        QVERIFY(profile.allKeys().isEmpty());
        // QSettings makes its file only once something is stored, so a missing file shows that
        // start-up wrote nothing there.
        QVERIFY(!QFile::exists(profile.fileName()));
    }

    void startsOnlyOnce()
    {
        ShellSession session;
        QVERIFY(session.started());
        // While one document is open the template answers a request for another with null, and the
        // count below shows that no second frame came of it.
        QVERIFY(!session.app().GetDocTemplate()->OpenDocumentFile(QString()));
        // topLevelWidgets() returns a new list at each call, so one copy is kept for begin() and
        // end() to belong together.
        const QWidgetList windows = QApplication::topLevelWidgets();
        QCOMPARE(
            std::count_if(windows.begin(), windows.end(),
                          [](const QWidget *w) { return qobject_cast<const CMainFrame *>(w); }),
            1);
    }

    // ---- the program itself

    void helpAndVersionPrintAndEnd_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("output");
        QTest::newRow("--help") << QStringLiteral("--help")
                                << QStringLiteral("Usage: tembrolia [options] [--] [catalogue]");
        QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("Usage: tembrolia");
        // Outputs are compared by their beginning only. The line end in this text makes the
        // version exact: "1.01" would not pass for "1.0".
        QTest::newRow("--version")
            << QStringLiteral("--version") << QStringLiteral("Tembrolia 1.0\n");
        QTest::newRow("-v") << QStringLiteral("-v") << QStringLiteral("Tembrolia 1.0\n");
    }
    void helpAndVersionPrintAndEnd()
    {
        QFETCH(QString, flag);
        QFETCH(QString, output);
        const QTemporaryDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY")); // text only: no display needed
        // Asking for xcb with no DISPLAY makes Qt's graphical start fail, so the test passes only
        // if the flag is dealt with before that.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TEMBROLIA_BINARY), {flag});
        // False after 30 seconds, and also when the program could not be started at all, so the
        // start needs no check of its own.
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(QString::fromLocal8Bit(program.readAllStandardOutput()).startsWith(output),
                 qPrintable(flag));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Tembrolia.ini"))));
    }

    // What cannot be printed ends with 1, said on standard error.
    void helpAndVersionThatCannotBePrinted_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("stream"); // "full": /dev/full; "closed": no standard output
        QTest::addColumn<QByteArray>("message");
        for (const char *flag : {"--help", "--version"}) {
            // Two flags by two streams make four rows. The message depends on the stream alone, as
            // the flag only decides what would have been printed.
            QTest::addRow("%s to a full device", flag)
                << QString::fromLatin1(flag) << QStringLiteral("full")
                << QByteArray(
                       "Tembrolia: standard output: cannot write: No space left on device\n");
            QTest::addRow("%s to nothing", flag)
                << QString::fromLatin1(flag) << QStringLiteral("closed")
                << QByteArray("Tembrolia: standard output is closed\n");
        }
    }
    void helpAndVersionThatCannotBePrinted()
    {
        QFETCH(QString, flag);
        QFETCH(QString, stream);
        QFETCH(QByteArray, message);
        // Skips this row only; the rows with a closed output still run.
        if (stream == QLatin1String("full") && !QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        const QTemporaryDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        // /dev/full opens normally and fails each write for want of space. The modifier runs in
        // the child between fork and exec, where only async-signal-safe calls such as close() may
        // be made, and leaves the program with no standard output from its first instruction.
        if (stream == QLatin1String("full"))
            program.setStandardOutputFile(QStringLiteral("/dev/full"));
        else
            program.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        program.start(QStringLiteral(TEMBROLIA_BINARY), {flag});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        // Compared whole, so a further line from Qt or the program would fail the test.
        QCOMPARE(program.readAllStandardError(), message);
    }

    // Without a display the program says so in one line and ends, before Qt looks for one.
    void withoutADisplayItSaysSoAndEnds_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::newRow("empty environment") << QStringList{};
        // A variable that is set but empty must count as not set: this row expects the same
        // message as the one before.
        QTest::newRow("empty DISPLAY")
            << QStringList{QStringLiteral("DISPLAY="), QStringLiteral("WAYLAND_DISPLAY=")};
    }
    void withoutADisplayItSaysSoAndEnds()
    {
        QFETCH(QStringList, environment);
        const QTemporaryDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setEnvironment(environment);
        // No covers.cat exists in the new directory, yet the message expected is about the
        // display: that is checked before the catalogue is opened.
        program.start(QStringLiteral(TEMBROLIA_BINARY), {QStringLiteral("covers.cat")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardError(),
                 QByteArray("Tembrolia: no display to open a window on (DISPLAY is not set); "
                            "tembrolia-cli works without one.\n"));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        // Ending this early must leave no file behind in the working directory.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A display that cannot be reached, or a platform that cannot open one: the program's own
    // message naming what was tried, never Qt's abort.
    void aDisplayThatCannotBeReachedIsSaidAndEnds_data()
    {
        QTest::addColumn<QStringList>("environment");
        // The platform is named only when QT_QPA_PLATFORM asks for one, and it comes before the
        // display: DISPLAY=:197 alone gives "the X display :197".
        QTest::addColumn<QByteArray>("tried");
        QTest::newRow("no X server there")
            << QStringList{QStringLiteral("DISPLAY=:197")} << QByteArray("the X display :197");
        QTest::newRow("the X platform named")
            << QStringList{QStringLiteral("DISPLAY=:197"), QStringLiteral("QT_QPA_PLATFORM=xcb")}
            << QByteArray("the platform xcb, the X display :197");
        QTest::newRow("no Wayland compositor there")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=tembrolia-nowhere"),
                           QStringLiteral("QT_QPA_PLATFORM=wayland")}
            << QByteArray("the platform wayland, the Wayland display tembrolia-nowhere");
    }
    void aDisplayThatCannotBeReachedIsSaidAndEnds()
    {
        QFETCH(QStringList, environment);
        QFETCH(QByteArray, tried);
        const QTemporaryDir dir;
        QProcess program;
        program.setWorkingDirectory(dir.path());
        // Wayland looks for its socket by name under XDG_RUNTIME_DIR, so an empty directory makes
        // sure that no running compositor is found. The list replaces the test's own environment,
        // and QFETCH gave a local copy, so appending changes no other row.
        program.setEnvironment(environment << QStringLiteral("XDG_RUNTIME_DIR=%1").arg(dir.path()));
        program.start(QStringLiteral(TEMBROLIA_BINARY), {QStringLiteral("covers.cat")});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        // Reading empties the process's buffer, so the text is kept for the three checks.
        const QByteArray error = program.readAllStandardError();
        // Without Qt's Wayland plugin the line says so after the display's name.
        QVERIFY2(error.startsWith("Tembrolia: no display to open a window on (tried " + tried),
                 error.constData());
        QVERIFY2(error.endsWith("); tembrolia-cli works without one.\n"), error.constData());
        // With the line end checked above, one line break means a single line: a warning of Qt's
        // own would add another.
        QCOMPARE(error.count('\n'), 1);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }
};

// Supplies main() and the application object that the widgets need. The moc file is included after
// it because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// translation unit, below the class.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
