#include "core/columns.h"
#include "core/valuetables.h"
#include "support/scalefactor.h"
#include "support/viewfixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

namespace {

// The view after its first initial update, made under the application's font as it stands.
struct Fixture : ViewFixture
{
    // Column `c` holds `texts` from the first row down.
    void fill(int c, const QList<QByteArray> &texts)
    {
        core::RowModel &rows = view.rows();
        while (rows.count() < texts.size())
            InsertEmptyRow(view, rows.count());
        for (int r = 0; r < texts.size(); ++r)
            rows.setCellText(r, c, texts[r]);
    }

    // The width the column's texts need to show whole, grid line included: what the list would
    // make it on a double click at its border.
    int widthNeeded(int c) const
    {
        return static_cast<const QAbstractItemView &>(view).sizeHintForColumn(c);
    }
};

QList<QByteArray> entryNumbers()
{
    // Every number up to #99999 is no wider than five of its widest digit.
    QList<QByteArray> numbers;
    for (char digit = '0'; digit <= '9'; ++digit)
        numbers.append('#' + QByteArray(5, digit));
    return numbers;
}

QList<QByteArray> countries()
{
    QList<QByteArray> texts;
    for (const char *country : core::countryNames)
        texts.append(country);
    return texts;
}

QList<QByteArray> dates()
{
    QList<QByteArray> texts;
    for (const char *year : core::yearNames)
        for (const char *month : core::monthNames)
            for (const char *day : core::dayNames)
                texts.append(QByteArray(year) + '/' + month + '/' + day);
    return texts;
}

} // namespace

// The starting widths of the columns show their texts whole at any font: the widths scale with
// the list's font. Run also at QT_SCALE_FACTOR=2.
class TestColumnWidths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(scaleFactorInForce(), "QT_SCALE_FACTOR is not in force"); }

    void textsShowWhole_data()
    {
        QTest::addColumn<int>("pointSize"); // 0: the default font
        QTest::newRow("default font") << 0;
        QTest::newRow("12 pt") << 12;
        QTest::newRow("20 pt") << 20;
    }
    void textsShowWhole()
    {
        QFETCH(int, pointSize);
        const QFont defaultFont = QApplication::font();
        if (pointSize > 0) {
            QFont font = defaultFont;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
        const auto restore = qScopeGuard([&] { QApplication::setFont(defaultFont); });
        Fixture f;
        f.view.verticalHeader()->setResizeContentsPrecision(-1); // every row counts
        f.fill(core::colId, entryNumbers());
        f.fill(core::colCountry, countries());
        f.fill(core::colDate, dates());
        for (int c : {core::colId, core::colCountry, core::colDate})
            QVERIFY2(f.widthNeeded(c) <= f.view.columnWidth(c),
                     qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                    .arg(QString::fromLatin1(core::columnTitles[c]))
                                    .arg(f.widthNeeded(c))
                                    .arg(f.view.columnWidth(c))));
        for (int c = 0; c < core::columnCount; ++c) {
            const int needed = f.view.horizontalHeader()->sectionSizeHint(c);
            QVERIFY2(needed <= f.view.columnWidth(c),
                     qPrintable(QStringLiteral("title %1 needs %2 px, has %3")
                                    .arg(QString::fromLatin1(core::columnTitles[c]))
                                    .arg(needed)
                                    .arg(f.view.columnWidth(c))));
        }
    }

    // At a larger font every column is wider, all by the same factor: the columns keep the
    // proportions they have at the dialog font.
    void widthsGrowTogetherWithTheFont()
    {
        const QFont defaultFont = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(defaultFont); });
        QList<int> atSize[2];
        int total[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            QFont font = defaultFont;
            font.setPointSize(i == 0 ? 9 : 20);
            QApplication::setFont(font);
            Fixture f;
            for (int c = 0; c < core::columnCount; ++c) {
                atSize[i].append(f.view.columnWidth(c));
                total[i] += f.view.columnWidth(c);
            }
        }
        const double factor = double(total[1]) / total[0];
        QVERIFY2(factor > 1.5, qPrintable(QString::number(factor)));
        for (int c = 0; c < core::columnCount; ++c)
            QVERIFY2(qAbs(atSize[1][c] - atSize[0][c] * factor) <= 1 + factor,
                     qPrintable(QStringLiteral("%1: %2 px at 9 pt, %3 px at 20 pt")
                                    .arg(QString::fromLatin1(core::columnTitles[c]))
                                    .arg(atSize[0][c])
                                    .arg(atSize[1][c])));
    }
};

QTEST_MAIN(TestColumnWidths)
#include "test_columnwidths.moc"
