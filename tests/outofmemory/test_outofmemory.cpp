// Running out of memory loses nothing: every change to the rows, and every load and save, is
// run with its first, second, third ... allocation failing, until it runs through. After each
// failure the rows, the numbering and the files are as they were, and the user was told.

#include "core/columns.h"
#include "core/rowmodel.h"
#include "core/rowsort.h"
#include "form/itemdlg.h"
#include "res/resource.h"
#include "support/cataloguebytes.h"
#include "support/catalogues.h"
#include "support/documentundertest.h"
#include "support/failingallocator.h"
#include "support/formdriver.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using failingallocator::failEachInTurn;
using Rows = QList<cataloguebytes::Row>;

namespace {

// A small catalogue with what takes the rows' other paths: a text larger than the first block,
// a row of empty texts, a text with a zero byte.
Rows smallCatalogue()
{
    Rows rows;
    // Numbers rise while handles fall from 12 to 1, and i * 7 % 12 gives the titles 7, 2, 9, 4 and
    // so on, each of 0 to 11 once. So a sort by title or by handle has to move rows, and no two of
    // these twelve tie on either.
    for (int i = 1; i <= 12; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows.append({"#0000" + n, "handle " + QByteArray::number(13 - i), "group", "real " + n,
                     i % 3 ? "Poland" : "Finland", "title " + QByteArray::number(i * 7 % 12),
                     "1997/05/--", i == 4 ? QByteArray(70 * 1024, 'r') : "remark " + n});
    }
    rows.append(cataloguebytes::Row(8));
    // The length is given because a plain literal would end at its zero byte: 4 + 1 + 4 = 9 bytes.
    // This is the fourteenth row, index 13.
    rows.append(cataloguebytes::Row{"#00099", QByteArray("zero\0byte", 9), "", "", "", "after zero",
                                    "", ""});
    return rows;
}

// The rows as the list holds them, as the catalogue's texts.
Rows rowsOf(const core::RowModel &model)
{
    Rows rows;
    for (int r = 0; r < model.count(); ++r) {
        cataloguebytes::Row row;
        // rowTexts hands out views into the model's storage. Copying the bytes makes the result a
        // snapshot that later changes to the model, or its destruction, can't touch.
        for (const QByteArrayView text : model.rowTexts(r))
            row.append(text.toByteArray());
        rows.append(row);
    }
    return rows;
}

// Appends the rows after those the model has. The views in texts point into row, which stays alive
// through the append; a row may have no more texts than Texts has room for.
void fill(core::RowModel &model, const Rows &rows)
{
    for (const cataloguebytes::Row &row : rows) {
        core::RowStore::Texts texts;
        for (qsizetype c = 0; c < row.size(); ++c)
            texts[size_t(c)] = row[c];
        model.appendRow(texts);
    }
}

// Whether the rows still hold what they held, also once more is written after them: a row
// whose room was given away would read the new row's bytes.
void verifyUnchanged(core::RowModel &model, const Rows &before)
{
    // The first comparison sees the rows as they are; the second sees them after 2,400 bytes more
    // were written, and leaves the added row out with mid. The model is one row longer afterwards,
    // so a caller has to build a new one before its next run.
    QCOMPARE(rowsOf(model), before);
    const QByteArray probe(300, 'p');
    model.appendRow({probe, probe, probe, probe, probe, probe, probe, probe});
    QCOMPARE(rowsOf(model).mid(0, before.size()), before);
}

// With no message the result is a null string, so a check for a certain text fails in the ordinary
// way instead of calling last() on an empty list.
QString lastMessage(const ScriptedPrompter &prompter)
{
    return prompter.messages.isEmpty() ? QString() : prompter.messages.last().text;
}

} // namespace

// Most tests here share one shape: prepare builds a new model or document, an action runs with one
// allocation failing, and a check then accepts two endings, everything done or nothing changed.
// The state has to be rebuilt each time because both the action and verifyUnchanged alter it. A
// QCOMPARE that fails inside one of the lambdas returns from that lambda and not from the test.
class TestOutOfMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowOperations_data();
    void rowOperations();
    void lastRowKeepsItsRoomWhenItsRewriteFails();
    void openLeavesTheCatalogueShown();
    void saveLeavesTheFile_data();
    void saveLeavesTheFile();
    void itemCommands_data();
    void itemCommands();
    void sortsByHeaderAndMenu_data();
    void sortsByHeaderAndMenu();
};

void TestOutOfMemory::initTestCase()
{
    quietPopupWarnings();
}

using RowOperation = std::function<void(core::RowModel &)>;
// Lets a data row carry the operation itself, so that one test body serves them all.
Q_DECLARE_METATYPE(RowOperation)

void TestOutOfMemory::rowOperations_data()
{
    QTest::addColumn<RowOperation>("operation");
    QTest::addColumn<bool>("withGarbage"); // old texts that outweigh the live ones
    // Made here, outside the operations: their copies share its bytes, so making this text isn't
    // among the allocations that fail.
    const QByteArray big(100 * 1024, 'b');
    QTest::newRow("append") << RowOperation([](core::RowModel &m) {
        m.appendRow({"#00100", "h", "g", "r", "c", "t", "d", "x"});
    }) << false;
    QTest::newRow("append larger than a block") << RowOperation([](core::RowModel &m) {
        // This text is made within the operation, so its own 5 MiB allocation takes its turn at
        // failing too.
        const QByteArray huge(5 * 1024 * 1024, 'h');
        m.appendRow({"#00100", huge, "", "", "", "", "", ""});
    }) << false;
    QTest::newRow("append many at once") << RowOperation([](core::RowModel &m) {
        // Enough rows for a few threads to write them.
        const core::RowModel::BulkChange bulk(m);
        // Titles are missing in rows 0, 7, 14 and so on, and the remarks run through the lengths 0
        // to 7: row 10 gets the title and "re". The function touches nothing but its argument and
        // literals, so threads can call it at the same time, and the views it returns stay valid.
        m.appendRows(40'000, [](qsizetype r) {
            core::RowStore::Texts texts{};
            texts[1] = r % 7 == 0 ? QByteArrayView() : QByteArrayView("title of a row");
            texts[7] = QByteArrayView("remarks").first(r % 8);
            return texts;
        });
    }) << false;
    QTest::newRow("insert empty") << RowOperation([](core::RowModel &m) { m.insertEmptyRow(3); })
                                  << false;
    QTest::newRow("set text of the last row")
        << RowOperation([big](core::RowModel &m) { m.setCellText(m.count() - 1, 5, big); })
        << false;
    // Row 1 is the one written last because prepare sets its third column after filling the model.
    QTest::newRow("set text of the row written last")
        << RowOperation([big](core::RowModel &m) { m.setCellText(1, 5, big); }) << false;
    // Row 2 is neither the last in the list nor the last written.
    QTest::newRow("set text of another row")
        << RowOperation([big](core::RowModel &m) { m.setCellText(2, 1, big); }) << false;
    QTest::newRow("replace a row") << RowOperation([big](core::RowModel &m) {
        core::RowModel::Replacement replaced(m, 5, {"#1", big, "", "", "", "", "", ""});
        replaced.keep();
    }) << false;
    QTest::newRow("delete") << RowOperation([](core::RowModel &m) { m.deleteRow(4); }) << false;
    QTest::newRow("sort") << RowOperation([](core::RowModel &m) {
        core::SortParams params;
        params.nColumn[0] = core::colTitle;
        params.nColumn[1] = core::colHandle;
        params.nColumn[2] = core::colHandle;
        core::sortRows(m, params);
    }) << false;
    // The old texts of the first row outweigh the rest: an edit of it collects them.
    QTest::newRow("edit that collects the garbage")
        << RowOperation([](core::RowModel &m) { m.setCellText(1, 7, "small again"); }) << true;
}

// One undisturbed run gives the rows before and after the operation. Each run with a failure must
// then end in one of these two states, and nothing in between passes.
void TestOutOfMemory::rowOperations()
{
    QFETCH(RowOperation, operation);
    QFETCH(bool, withGarbage);
    const Rows catalogue = smallCatalogue();
    std::unique_ptr<core::RowModel> model;
    const auto prepare = [&] {
        // A new model each time, so that the old texts and the row written last are the same in
        // every run.
        model = std::make_unique<core::RowModel>();
        for (int c = 0; c < core::columnCount; ++c)
            model->insertColumn(c, QString::number(c));
        fill(*model, catalogue);
        // Some garbage, and a last row that is not the last written.
        model->setCellText(1, 2, "grouped");
        if (withGarbage) {
            // Row 0 takes 9 MiB and gives them up for "small", while row 1 still holds 9 MiB. The
            // edit under test replaces those as well, which leaves up to 18 MiB of old text
            // against some 70 KiB in use. Writing row 2 at the end means that row 1 isn't the last
            // written.
            model->setCellText(0, 7, QByteArray(9 * 1024 * 1024, 'g'));
            model->setCellText(1, 7, QByteArray(9 * 1024 * 1024, 'h'));
            model->setCellText(0, 7, "small");
            model->setCellText(2, 3, "real two");
        }
    };
    prepare();
    const Rows before = rowsOf(*model);
    operation(*model);
    const Rows expected = rowsOf(*model);

    const long failures = failEachInTurn(
        prepare, [&] { operation(*model); },
        [&] {
            // Checked by the rows and not by an error: an operation may manage without the
            // allocation that failed.
            if (rowsOf(*model) != expected) // unless it was done all the same
                verifyUnchanged(*model, before);
        });
    QCOMPARE(rowsOf(*model), expected);
    qInfo("%ld allocations failed in turn", failures);
}

void TestOutOfMemory::lastRowKeepsItsRoomWhenItsRewriteFails()
{
    // The last row written grows past its block: the write needs a new block, which fails.
    core::RowModel model;
    model.appendRow({"#00001", "a", "b", "c", "d", "e", "f", "g"});
    failingallocator::arm(1);
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, model.setCellText(0, 5, QByteArray(128 * 1024, 'x')));
    QVERIFY(failingallocator::disarm());
    // If the failed write had given up the first row's room, this row would land in it, and the
    // texts read below would be the second row's.
    model.appendRow({"#00002", "h", "i", "j", "k", "l", "m", "n"});
    QCOMPARE(model.cellText(0, 0), "#00001");
    QCOMPARE(model.cellText(0, 5), "e");
    QCOMPARE(model.cellText(1, 0), "#00002");
}

void TestOutOfMemory::openLeavesTheCatalogueShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("covers.cat"));
    const Rows catalogue = smallCatalogue();
    {
        // The end of the block closes the file, which writes out what QFile still buffers before
        // the document opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cataloguebytes::file(catalogue));
    }
    // One row that the catalogue doesn't have, with 8 as the next number, so that what was shown
    // before can be told from what was read.
    const Rows shown = {{"#00007", "shown", "", "", "", "before", "", ""}};
    std::unique_ptr<DocumentUnderTest> c;
    const auto prepare = [&] {
        // The old document goes before the new one is built; assigning alone would have both alive
        // for a moment.
        c.reset();
        c = std::make_unique<DocumentUnderTest>();
        c->doc.SetPathName(dir.filePath(QStringLiteral("other.cat")));
        fill(c->view.CatalogueRows(), shown);
        c->view.m_nNextNumber = 8;
        c->prompter.fileNames = {path};
    };
    const long failures = failEachInTurn(
        prepare, [&] { c->doc.OnFileOpen(); },
        [&] {
            // An open that went through shows in three things together: no message, the new path
            // and all 14 rows. If one is missing, the open must count as failed, with a single
            // message and the path, the next number and the rows as they were.
            if (c->prompter.messages.isEmpty() && c->doc.GetPathName() == path &&
                rowsOf(c->view.CatalogueRows()).size() == catalogue.size())
                return; // read all the same
            QCOMPARE(lastMessage(c->prompter), QStringLiteral("Failed to open document."));
            QCOMPARE(c->prompter.messages.size(), 1);
            QCOMPARE(c->doc.GetPathName(), dir.filePath(QStringLiteral("other.cat")));
            QCOMPARE(c->view.m_nNextNumber, 8);
            verifyUnchanged(c->view.CatalogueRows(), shown);
        });
    QVERIFY(c->prompter.messages.isEmpty());
    QCOMPARE(c->doc.GetPathName(), path);
    QCOMPARE(c->view.CatalogueRows().count(), catalogue.size());
    // The handle with the zero byte is expected back as "zero", its first four bytes, so the rows
    // read aren't equal to the catalogue text for text. That is why the check above compares the
    // number of rows.
    QCOMPARE(c->view.CatalogueRows().cellText(13, 1), "zero");
    QVERIFY(failures > 0);
    qInfo("%ld allocations failed in turn", failures);
}

void TestOutOfMemory::saveLeavesTheFile_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("over an existing file") << true;
    QTest::newRow("to a new file") << false;
}

void TestOutOfMemory::saveLeavesTheFile()
{
    QFETCH(bool, fileExists);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("covers.cat"));
    const QByteArray old = cataloguebytes::file({{"#00001", "old"}});
    const Rows catalogue = smallCatalogue();
    std::unique_ptr<DocumentUnderTest> c;
    const auto prepare = [&] {
        // The file is put back to its first state for each run: the old bytes, or no file at all,
        // since the run before may have written it.
        c.reset();
        QFile::remove(path);
        if (fileExists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        c = std::make_unique<DocumentUnderTest>();
        fill(c->view.CatalogueRows(), catalogue);
        c->prompter.fileNames = {path};
    };
    // Ctrl+S over the file in place; Save As to the new name.
    const auto save = [&] {
        // The path is set within the action, so the allocations this makes take their turn at
        // failing as well.
        if (fileExists)
            c->doc.SetPathName(path);
        c->doc.OnCmdMsg(fileExists ? ID_FILE_SAVE : ID_FILE_SAVE_AS, nullptr);
    };
    const long failures = failEachInTurn(prepare, save, [&] {
        // Hidden files are listed too, so that a temporary file left in the folder is noticed
        // after success and failure alike.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        // A save that went through is expected to leave no message over an existing file and one
        // message for a new file; the bytes decide together with that count.
        if (c->prompter.messages.size() == (fileExists ? 0 : 1) &&
            readAll(path) == cataloguebytes::file(catalogue)) {
            QCOMPARE(files, QStringList{QStringLiteral("covers.cat")});
            return; // written all the same
        }
        QCOMPARE(lastMessage(c->prompter), QStringLiteral("Failed to save document."));
        // After a failed save to a new name the folder must be empty: not even a file without
        // content may stay.
        QCOMPARE(files, fileExists ? QStringList{QStringLiteral("covers.cat")} : QStringList{});
        if (fileExists)
            QCOMPARE(readAll(path), old);
        verifyUnchanged(c->view.CatalogueRows(), catalogue);
    });
    QCOMPARE(readAll(path), cataloguebytes::file(catalogue));
    QVERIFY(failures > 0);
    qInfo("%ld allocations failed in turn", failures);
}

using FormStep = std::function<void(CItemDlg &)>;
Q_DECLARE_METATYPE(FormStep)

void TestOutOfMemory::itemCommands_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("sortedFirst");
    QTest::newRow("Insert") << int(ID_ITEM_INSERT) << false;
    QTest::newRow("Insert into sorted rows") << int(ID_ITEM_INSERT) << true;
    QTest::newRow("Edit") << int(ID_ITEM_EDIT) << false;
    QTest::newRow("Edit of sorted rows") << int(ID_ITEM_EDIT) << true;
    QTest::newRow("Delete") << int(ID_ITEM_DELETE) << false;
}

void TestOutOfMemory::itemCommands()
{
    QFETCH(int, command);
    QFETCH(bool, sortedFirst);
    const Rows catalogue = smallCatalogue();
    std::unique_ptr<DocumentUnderTest> c;
    const auto prepare = [&] {
        c.reset();
        c = std::make_unique<DocumentUnderTest>();
        fill(c->view.CatalogueRows(), catalogue);
        // Far above the catalogue's first numbers, and checked after each failure: a failed Insert
        // must not use up a number.
        c->view.m_nNextNumber = 100;
        // The sort comes before the selection, so the command acts on whichever row stands third
        // after sorting.
        if (sortedFirst)
            c->view.OnCmdMsg(ID_VIEW_SORT, nullptr);
        c->view.selectionModel()->select(c->view.model()->index(2, 0),
                                         QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
        c->prompter.answers = {QMessageBox::Yes};
    };
    Rows before;
    // The form is filled in as a user does; the allocations are counted from the OK click on.
    const auto run = [&] {
        // Taken here and not from the catalogue, as prepare may have sorted the rows.
        before = rowsOf(c->view.CatalogueRows());
        if (command == ID_ITEM_DELETE) {
            // Delete has no form to fill in, so the failures start with the command itself.
            failingallocator::armHere();
            c->view.OnCmdMsg(command, nullptr);
            return;
        }
        // Set up before the command, because the command doesn't return while its form is open:
        // the step has to be waiting to fill it in. Typing happens before the allocator is armed,
        // so that no failure strikes the test's own keystrokes.
        const ModalStep<CItemDlg> modal([&](CItemDlg &dlg) {
            auto *title = qobject_cast<QLineEdit *>(dlg.GetDlgItem(IDC_TITLE));
            title->selectAll();
            typeText(title, QStringLiteral("a new title"));
            failingallocator::armHere();
            QTest::mouseClick(qobject_cast<QPushButton *>(dlg.GetDlgItem(IDOK)), Qt::LeftButton);
        });
        c->view.OnCmdMsg(command, nullptr);
    };
    prepare();
    run();
    const Rows expected = rowsOf(c->view.CatalogueRows());
    const qint32 expectedNumber = c->view.m_nNextNumber;
    // If the command changed nothing, the states before and after would be the same, and the
    // checks below couldn't tell them apart.
    QVERIFY(expected != before);
    const long failures = failEachInTurn(
        prepare, run,
        [&] {
            // The message decides which state is due. Without it the command must be done in full,
            // rows and next number both; with it neither may have moved.
            if (lastMessage(c->prompter) !=
                QStringLiteral("Not enough memory: nothing was changed.")) {
                QCOMPARE(rowsOf(c->view.CatalogueRows()), expected);
                QCOMPARE(c->view.m_nNextNumber, expectedNumber);
                return; // done all the same
            }
            QCOMPARE(lastMessage(c->prompter),
                     QStringLiteral("Not enough memory: nothing was changed."));
            QCOMPARE(c->prompter.messages.last().icon,
                     framework::MessageBoxRequest::Icon::exclamation);
            QCOMPARE(c->view.m_nNextNumber, 100);
            verifyUnchanged(c->view.CatalogueRows(), before);
        },
        true);
    // From 14 rows Insert makes 15 and Delete 13, while Edit keeps 14.
    QCOMPARE(c->view.CatalogueRows().count(), catalogue.size() + (command == ID_ITEM_INSERT   ? 1
                                                                  : command == ID_ITEM_DELETE ? -1
                                                                                              : 0));
    QVERIFY(lastMessage(c->prompter) != QStringLiteral("Not enough memory: nothing was changed."));
    qInfo("%ld allocations failed in turn", failures);
}

void TestOutOfMemory::sortsByHeaderAndMenu_data()
{
    QTest::addColumn<bool>("byHeader");
    QTest::newRow("header click") << true;
    QTest::newRow("View, Sort") << false;
}

void TestOutOfMemory::sortsByHeaderAndMenu()
{
    QFETCH(bool, byHeader);
    const Rows catalogue = smallCatalogue();
    std::unique_ptr<DocumentUnderTest> c;
    const auto prepare = [&] {
        c.reset();
        c = std::make_unique<DocumentUnderTest>();
        // The header needs a real size and a shown window, since the click below is aimed by
        // coordinates.
        c->window.resize(800, 600);
        c->view.setParent(&c->window);
        c->view.resize(780, 580);
        c->window.show();
        fill(c->view.CatalogueRows(), catalogue);
        // The first key is Title, while the click goes to Handle, so a key left over from a failed
        // click would show.
        c->view.m_sortParams.nColumn[0] = core::colTitle;
    };
    const auto sort = [&] {
        if (!byHeader) {
            c->view.OnCmdMsg(ID_VIEW_SORT, nullptr);
            return;
        }
        QHeaderView *header = c->view.horizontalHeader();
        // The middle of the Handle section: a section that starts at 60 and is 100 wide is clicked
        // at 110, well away from its edges, where a press can begin a resize.
        const int x = header->sectionViewportPosition(core::colHandle) +
                      header->sectionSize(core::colHandle) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    };
    prepare();
    sort();
    const Rows expected = rowsOf(c->view.CatalogueRows());
    QVERIFY(expected != catalogue);
    const long failures = failEachInTurn(prepare, sort, [&] {
        if (c->prompter.messages.isEmpty()) {
            QCOMPARE(rowsOf(c->view.CatalogueRows()), expected);
            return;
        }
        QCOMPARE(lastMessage(c->prompter),
                 QStringLiteral("Not enough memory: nothing was changed."));
        // Rows left in place aren't enough: the sort column and the first key must be the old ones
        // too, or the list would claim an order that its rows don't have.
        QCOMPARE(c->view.m_nSortColumn, 0);
        QCOMPARE(c->view.m_sortParams.nColumn[0], core::colTitle);
        verifyUnchanged(c->view.CatalogueRows(), catalogue);
    });
    QCOMPARE(rowsOf(c->view.CatalogueRows()), expected);
    QVERIFY(failures > 0);
    qInfo("%ld allocations failed in turn", failures);
}

// The document, its view and the forms are widgets, so this test needs the full application object
// and not the one without a GUI.
QTEST_MAIN(TestOutOfMemory)
#include "test_outofmemory.moc"
