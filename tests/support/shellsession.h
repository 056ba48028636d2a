#pragma once

#include "app/tembroliaapp.h"
#include "core/rowmodel.h"
#include "document/tembroliadoc.h"
#include "frame/mainframe.h"
#include "framework/commandroute.h"
#include "framework/document.h"
#include "list/tembroliaview.h"
#include "support/cataloguebytes.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>

// Returns once the event loop comes to wait, as it does between two things a user does: the
// route brings its commands up to date at that moment, before this returns. False when the
// loop has not come to wait within the deadline.
[[nodiscard]] inline bool waitIdle()
{
    QEventLoop loop;
    bool idle = false;
    // Connected after the route, so its update pass runs first.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, [&] {
                         idle = true;
                         loop.quit();
                     });
    QTimer::singleShot(std::chrono::seconds(10), &loop, &QEventLoop::quit);
    loop.exec();
    return idle;
}

// A catalogue file of `count` rows numbered #00001 on, with a handle "handle<n>" each.
inline bool writeCatalogue(const QString &path, int count)
{
    QList<cataloguebytes::Row> rows;
    for (int r = 0; r < count; ++r)
        rows.append({QStringLiteral("#%1").arg(r + 1, 5, 10, QLatin1Char('0')).toLatin1(),
                     QStringLiteral("handle%1").arg(r + 1).toLatin1()});
    QFile file(path);
    const QByteArray bytes = cataloguebytes::file(rows);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The program started as from a shell, in a current directory of its own (the geometry file is
// relative to it). The directory and the previous current directory come back at the end.
class ShellSession
{
public:
    explicit ShellSession(const QStringList &arguments = {}, bool start = true)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        m_app.SetCommandLine(QStringList{QStringLiteral("tembrolia")} + arguments);
        if (start)
            m_started = m_app.InitInstance();
    }
    ~ShellSession()
    {
        m_app.ExitInstance();
        QDir::setCurrent(m_previous);
    }
    ShellSession(const ShellSession &) = delete;
    ShellSession &operator=(const ShellSession &) = delete;

    // Start-up, for a session made with start = false (say, once a geometry file is in place).
    bool start()
    {
        m_started = m_app.InitInstance();
        return m_started;
    }
    bool started() const { return m_started; }
    CTembroliaApp &app() { return m_app; }
    CMainFrame *frame() const { return static_cast<CMainFrame *>(m_app.GetMainWnd()); }
    CTembroliaView *view() const { return frame() ? frame()->view() : nullptr; }
    framework::CommandRoute &route() const { return frame()->commandRoute(); }
    QAction *action(int id) const { return route().action(id); }

    QString dirPath() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeGeometryFile(const QByteArray &bytes) const
    {
        QFile file(path(QStringLiteral("Tembrolia.ini")));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QByteArray geometryFile() const
    {
        QFile file(path(QStringLiteral("Tembrolia.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    bool hasGeometryFile() const { return QFile::exists(path(QStringLiteral("Tembrolia.ini"))); }

    // The window shown and active, so that its keys reach it.
    [[nodiscard]] bool activate() const
    {
        frame()->activateWindow();
        return QTest::qWaitForWindowActive(frame());
    }

    // Appends `count` rows with distinct handles.
    void addRows(int count) const
    {
        core::RowModel &rows = view()->rows();
        for (int i = 0; i < count; ++i) {
            const int r = rows.count();
            rows.insertEmptyRow(r);
            rows.setCellText(r, 1, QStringLiteral("row%1").arg(r).toLatin1());
        }
    }

    // Clicks row `row` as a user does.
    void clickRow(int row) const
    {
        CTembroliaView *v = view();
        const QRect cell = v->visualRect(v->model()->index(row, 1));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QMenu *menu(const QString &title) const
    {
        for (QAction *top : frame()->menuBar()->actions()) {
            if (top->text() == title)
                return top->menu();
        }
        return nullptr;
    }

    QToolButton *button(int id) const
    {
        return qobject_cast<QToolButton *>(frame()->toolBar().widgetForAction(action(id)));
    }

    // Opens menu `title` as a user does; the item for `id` in it, or nullptr.
    QAction *openMenuItem(const QString &title, int id) const
    {
        QMenu *m = menu(title);
        if (!m)
            return nullptr;
        m->popup(frame()->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(m))
            return nullptr;
        QAction *item = action(id);
        return m->actions().contains(item) ? item : nullptr;
    }

    // Chooses the menu item as a user does: opens the menu, and clicks the item only if it is
    // enabled. False, with the menu closed, when it is missing or disabled.
    [[nodiscard]] bool chooseMenuItem(const QString &title, int id) const
    {
        QAction *item = openMenuItem(title, id);
        QMenu *m = menu(title);
        if (!item || !item->isEnabled()) {
            m->hide();
            return false;
        }
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(item).center());
        m->hide();
        return true;
    }

    // Clicks the toolbar button once the route has caught up, only if it is enabled.
    [[nodiscard]] bool clickButton(int id) const
    {
        if (!waitIdle())
            return false;
        QToolButton *b = button(id);
        if (!b || !b->isEnabled())
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
    }

    // Reaches command `id` the way `how` names: "menu" (its item in menu `title`), "button" (its
    // toolbar button) or "key" (`keys`, pressed in the list). False when the item or button is
    // missing or disabled.
    [[nodiscard]] bool choose(const QString &how, const QString &title, int id,
                              QKeyCombination keys) const
    {
        if (how == QLatin1String("menu"))
            return chooseMenuItem(title, id);
        if (how == QLatin1String("button"))
            return clickButton(id);
        QTest::keyClick(view(), keys.key(), keys.keyboardModifiers());
        return true;
    }

    // The rows of a _data function over the three ways.
    static void waysToChoose()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"menu", "button", "key"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    CTembroliaApp m_app;
    bool m_started = false;
};
