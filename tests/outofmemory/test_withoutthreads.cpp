// The window's load and sort on a system that starts no more threads: both do their work on the
// thread they have, with the rows and the order they give with threads. The process's pool
// keeps the threads it has started, so the runs without threads come first, before the pool
// has any, and then the same runs with them.

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/rowmodel.h"
#include "core/rowsort.h"
#include "core/sortparams.h"
#include "core/threadpool.h"
#include "support/cataloguebytes.h"
#include "support/failingthreads.h"
#include "support/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Rows of many lengths over several read buffers, enough for the sort to share its passes out.
QByteArray catalogue(int count)
{
    QList<cataloguebytes::Row> rows;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i * 7'919 % count);
        rows.append({"#" + QByteArray::number(i).rightJustified(5, '0'),
                     "handle " + QByteArray::number(i % 977), i % 3 == 0 ? "Crew / Wave" : "",
                     i % 4 == 0 ? "Jean Dupr\xE9" : "", i % 5 == 0 ? "Finland" : "Poland",
                     "title " + n, i % 7 == 0 ? "----/--/--" : "1997/05/--",
                     i % 2 == 0 ? "" : QByteArray(i % 300, 'r') + n});
    }
    return cataloguebytes::file(rows);
}

// The rows as loaded, then sorted by `column`: every row's texts in the order shown.
QByteArrayList loadedAndSorted(const QString &path, int column)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    core::Archive archive(file, core::Archive::Mode::load, path, core::CodePage::ansi(),
                          4 * 1024 * 1024);
    core::RowModel rows;
    qint32 next = 0;
    core::loadCatalogue(archive, rows, next);
    core::SortParams params;
    params.nColumn[0] = column;
    params.nColumn[1] = core::colId;
    params.nColumn[2] = core::colId;
    core::sortRows(rows, params);
    QByteArrayList shown{QByteArray::number(next)};
    for (int row = 0; row < rows.count(); ++row) {
        QByteArray line;
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            line += rows.cellText(row, c).toByteArray() + '\t';
        shown.append(line);
    }
    return shown;
}

} // namespace

class TestWithoutThreads : public QObject
{
    Q_OBJECT

private slots:
    void loadAndSortDoTheirWorkHere();
};

void TestWithoutThreads::loadAndSortDoTheirWorkHere()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("covers.cat"));
    writeAll(path, catalogue(150'000));
    const int columns[] = {core::colTitle, core::colHandle, core::colRemarks};

    QCOMPARE(core::ThreadPool::shared().started(), size_t(0));
    failingthreads::setFailing(true);
    QList<QByteArrayList> here;
    for (const int column : columns)
        here.append(loadedAndSorted(path, column));
    const long refused = failingthreads::refused();
    failingthreads::setFailing(false);
    QVERIFY(refused > 0);
    QCOMPARE(core::ThreadPool::shared().started(), size_t(0));

    for (qsizetype c = 0; c < here.size(); ++c) {
        const QByteArrayList threaded = loadedAndSorted(path, columns[c]);
        QCOMPARE(threaded.size(), 150'001);
        QVERIFY2(here[c] == threaded, qPrintable(QString::number(columns[c])));
    }
    QVERIFY(core::ThreadPool::shared().started() > 0);
}

QTEST_GUILESS_MAIN(TestWithoutThreads)
#include "test_withoutthreads.moc"
