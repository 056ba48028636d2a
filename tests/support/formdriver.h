#pragma once

#include "support/modaldialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

// Opens the list, clicks the entry with `text` and so chooses it, as the mouse does.
inline bool chooseEntry(QComboBox *list, const QString &text)
{
    const int index = list->findText(text);
    if (index < 0)
        return false;
    list->showPopup();
    QAbstractItemView *view = list->view();
    const QModelIndex entry =
        view->model()->index(index, list->modelColumn(), list->rootModelIndex());
    view->scrollTo(entry);
    // The entry's row, in the middle of the list's width (the columns may not be laid out yet).
    const QPoint at(view->viewport()->width() / 2, view->visualRect(entry).center().y());
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return list->currentIndex() == index;
}

// Types `text` character by character, as a keyboard layout that has every character would.
inline void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        i += length - 1;
    }
}

// The headless platform warns at every opened list that it cannot raise it or grab the
// keyboard; call once from initTestCase to keep those two lines out of the test log.
inline void quietPopupWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (type == QtWarningMsg &&
                (message == QLatin1String("This plugin does not support raise()") ||
                 message == QLatin1String("This plugin does not support grabbing the keyboard")))
                return;
            if (previous)
                previous(type, context, message);
        });
}

// The texts of a list's entries, in order.
inline QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}
