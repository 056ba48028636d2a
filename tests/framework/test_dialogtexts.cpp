#include "core/valuetables.h"
#include "framework/dialogbuilder.h"
#include "framework/dropdownlist.h"
#include "res/itemdialog.h"
#include "res/resource.h"
#include "res/shell.h"
#include "support/scalefactor.h"

#include <QDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(const framework::DialogTemplate *)

namespace {

using Kind = framework::DialogItem::Kind;

// The room a control's text needs: the text itself, and for a button and a group box the
// style's margins around it.
QSize roomNeeded(const QWidget &control, const QString &text)
{
    // Glyphs stand at fractional positions across; a line is as high as the font's rounded
    // ascent and descent, as the dialog units count it.
    const QFontMetricsF metrics(control.font(), &control);
    QSize room(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))),
               QFontMetrics(control.font(), &control).height());
    if (qobject_cast<const QPushButton *>(&control)) {
        const int margin = control.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control);
        room += QSize(2 * margin, 0);
    } else if (const auto *group = qobject_cast<const QGroupBox *>(&control)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = text;
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.rect = group->rect();
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        room = QSize(label.right() + 1, label.bottom() + 1).expandedTo(room);
    }
    return room;
}

// The room a closed drop-down list gives the entry it shows: its field, less the pixel the
// style leaves on either side of the text.
int roomInList(const QComboBox &list)
{
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.editable = list.isEditable();
    option.frame = list.hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect field = list.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, &list);
    return field.width() - 2;
}

template <std::size_t N> QStringList texts(const std::array<const char *, N> &table)
{
    QStringList all;
    for (const char *text : table)
        all.append(QString::fromLatin1(text));
    return all;
}

} // namespace

// Every text of every dialog template fits the rectangle that the template gives it, at the
// default font and (run again) at QT_SCALE_FACTOR=2.
class TestDialogTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(scaleFactorInForce(), "QT_SCALE_FACTOR is not in force"); }

    void dialogsUseTheSubstituteFont()
    {
        // tools/install-deps installs it; the system has no "MS Sans Serif".
        for (const framework::DialogTemplate *dialog :
             {&itemDialogTemplate(), &res::aboutDialogTemplate()})
            QCOMPARE(QFontInfo(framework::dialogFont(*dialog)).family(),
                     QString::fromLatin1(framework::substituteDialogFamily));
    }

    void everyTextFitsItsRectangle_data()
    {
        QTest::addColumn<const framework::DialogTemplate *>("dialog");
        QTest::newRow("item form") << &itemDialogTemplate();
        QTest::newRow("About box") << &res::aboutDialogTemplate();
    }
    void everyTextFitsItsRectangle()
    {
        QFETCH(const framework::DialogTemplate *, dialog);
        QDialog built;
        const QList<QWidget *> controls = framework::buildDialog(built, *dialog);
        QCOMPARE(controls.size(), qsizetype(dialog->items.size()));
        int measured = 0;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const framework::DialogItem &item = dialog->items[static_cast<size_t>(i)];
            const QString text = QString::fromLatin1(item.text ? item.text : "");
            if (text.isEmpty() || item.kind == Kind::icon || item.kind == Kind::editBox ||
                item.kind == Kind::dropDownList)
                continue;
            const QSize room = roomNeeded(*controls[i], text);
            const QSize has = controls[i]->size();
            QVERIFY2(room.width() <= has.width() && room.height() <= has.height(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 x %3 px, has %4 x %5")
                                    .arg(text)
                                    .arg(room.width())
                                    .arg(room.height())
                                    .arg(has.width())
                                    .arg(has.height())));
            ++measured;
        }
        QVERIFY(measured > 0);
    }

    // Every entry of the form's four lists shows whole in its closed list, at the template's
    // font and at a larger one.
    void everyListEntryShowsWhole_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("applicationFont"); // as where the stand-in font is missing
        QTest::newRow("template's size") << 0 << false;
        QTest::newRow("12 pt") << 12 << false;
        QTest::newRow("application's font") << 0 << true;
        QTest::newRow("application's font, 12 pt") << 12 << true;
    }
    void everyListEntryShowsWhole()
    {
        QFETCH(int, pointSize);
        QFETCH(bool, applicationFont);
        framework::DialogTemplate form = itemDialogTemplate();
        if (pointSize > 0)
            form.pointSize = pointSize;
        if (applicationFont)
            form.fontFamily = "";
        QDialog built;
        framework::buildDialog(built, form);
        QStringList countries = texts(core::countryNames);
        countries[0] = QString::fromLatin1(core::unknownCountryText);
        const std::array<std::pair<int, QStringList>, 4> lists = {{
            {IDC_COUNTRY, countries},
            {IDC_DAY, texts(core::dayNames)},
            {IDC_MONTH, texts(core::monthNames)},
            {IDC_YEAR, texts(core::yearNames)},
        }};
        built.show();
        QVERIFY(QTest::qWaitForWindowExposed(&built));
        for (const auto &[id, entries] : lists) {
            auto *list = qobject_cast<framework::DropDownList *>(framework::dialogItem(built, id));
            QVERIFY(list);
            const int room = roomInList(*list);
            const QFontMetricsF metrics(list->font(), list);
            for (const QString &entry : entries) {
                const int needs = static_cast<int>(std::ceil(metrics.horizontalAdvance(entry)));
                QVERIFY2(needs <= room,
                         qPrintable(QStringLiteral("\"%1\" needs %2 px, list %3 has %4")
                                        .arg(entry)
                                        .arg(needs)
                                        .arg(id)
                                        .arg(room)));
            }
        }
    }
};

QTEST_MAIN(TestDialogTexts)
#include "test_dialogtexts.moc"
