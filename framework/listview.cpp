#include "framework/listview.h"

#include "framework/listaccessible.h"
#include "framework/mainwindow.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>
#include <chrono>

namespace framework {

namespace {

// Draws a cell without the frame of the current cell: the list selects whole rows, and no
// single cell is ever the current one.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};

// The list's header row, which draws the header the keys are on as the focus.
class ListHeader : public QHeaderView
{
public:
    explicit ListHeader(ListView *view) : QHeaderView(Qt::Horizontal, view), m_view(view) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (logicalIndex != m_view->keyboardHeader() || !m_view->hasFocus())
            return;
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect.adjusted(2, 2, -2, -2);
        focus.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }

private:
    ListView *m_view;
};

} // namespace

QString ListRows::entryText(int row) const
{
    QStringList parts;
    for (int c = 0; c < columnCount(); ++c) {
        const QString text = RowModel::data(index(row, c), Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        // The first column's text tells what it is; the others need their titles.
        parts.append(c == 0 ? text : columnTitle(c) + QLatin1Char(' ') + text);
    }
    return parts.join(QStringLiteral(", "));
}

QVariant ListRows::data(const QModelIndex &index, int role) const
{
    if (role == Qt::AccessibleTextRole && index.isValid() && index.column() == 0)
        return entryText(index.row());
    return RowModel::data(index, role);
}

ListView::ListView(QWidget *parent) : QTableView(parent)
{
    ListAccessible::install();
    setHorizontalHeader(new ListHeader(this));
    setModel(&m_rows);
    setTabKeyNavigation(false);
    m_announcement.setSingleShot(true);
    m_announcement.setInterval(0);
    connect(&m_announcement, &QTimer::timeout, this, &ListView::announceNow);
    // A command that empties or refills the list (New from its key) leaves no row selected.
    connect(&m_rows, &QAbstractItemModel::modelReset, this, [this] {
        if (hasFocus())
            announceFocus();
    });
    setItemDelegate(new RowDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    // Every row has the same height, which keeps a million rows cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnColumnClick(column); });
}

int ListView::firstSelectedRow() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    int first = -1;
    for (const QModelIndex &index : rows) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void ListView::OnInitialUpdate()
{
    viewport()->update();
}

void ListView::setReportStyle()
{
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void ListView::insertColumn(int index, const QString &title, int width)
{
    m_rows.insertColumn(index, title);
    horizontalHeader()->resizeSection(index, width);
}

void ListView::setUntitledName(const QString &name)
{
    m_untitledName = name;
    if (accessibleName().isEmpty())
        setAccessibleName(name);
}

void ListView::nameAfter(const QString &fileName)
{
    setAccessibleName(fileName.isEmpty() ? m_untitledName : fileName);
}

void ListView::announceFocus()
{
    m_announcement.start();
}

void ListView::announceNow()
{
    m_announcement.stop();
    if (!QAccessible::isActive() || !hasFocus())
        return;
    const int row = firstSelectedRow();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    if (!list)
        return;
    QAccessibleInterface *cell = nullptr;
    if (m_keyboardHeader >= 0) {
        // The header the keys are on, among the table's children.
        for (int i = 0, column = 0; !cell && i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            if (child && child->role() == QAccessible::ColumnHeader && column++ == m_keyboardHeader)
                cell = child;
        }
    } else if (row >= 0) {
        const QModelIndex first = m_rows.index(row, 0);
        if (currentIndex() != first) {
            // The cursor follows the selection; the move is told of as it happens.
            placeCursor(first, QItemSelectionModel::NoUpdate);
            return;
        }
        if (QAccessibleTableInterface *table = list->tableInterface())
            cell = table->cellAt(row, 0);
    }
    QAccessibleEvent event(cell ? cell : list, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

bool ListView::focusNextPrevChild(bool)
{
    // The list is the window's one control: Tab goes between its rows and its header row.
    if (hasFocus())
        moveToHeader(m_keyboardHeader < 0 ? std::max(0, horizontalHeader()->logicalIndexAt(0))
                                          : -1);
    return true;
}

void ListView::moveToHeader(int column)
{
    m_keyboardHeader = column;
    if (column >= 0) {
        // Into sight sideways; the rows stay where they are.
        QScrollBar *sideways = horizontalScrollBar();
        const int left = horizontalHeader()->sectionPosition(column);
        const int right = left + horizontalHeader()->sectionSize(column);
        if (left < sideways->value())
            sideways->setValue(left);
        else if (right > sideways->value() + viewport()->width())
            sideways->setValue(std::min(left, right - viewport()->width()));
    }
    horizontalHeader()->viewport()->update();
    announceFocus();
}

bool ListView::headerKey(QKeyEvent *event)
{
    if (m_keyboardHeader < 0)
        return false;
    const int last = m_rows.columnCount() - 1;
    switch (event->key()) {
    case Qt::Key_Left:
        moveToHeader(std::max(0, m_keyboardHeader - 1));
        break;
    case Qt::Key_Right:
        moveToHeader(std::min(last, m_keyboardHeader + 1));
        break;
    case Qt::Key_Home:
        moveToHeader(0);
        break;
    case Qt::Key_End:
        moveToHeader(last);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressColumnHeader(m_keyboardHeader);
        announceFocus();
        break;
    case Qt::Key_Escape:
        moveToHeader(-1);
        break;
    default:
        break; // nothing else acts on the rows from here
    }
    event->accept();
    return true;
}

void ListView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Qt tells of the list as a whole as it takes the focus; the row comes after that.
    announceFocus();
}

void ListView::focusOutEvent(QFocusEvent *event)
{
    // A dialog, a menu or another window takes the keys; they come back to the rows.
    if (m_keyboardHeader >= 0 && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::MenuBarFocusReason) {
        m_keyboardHeader = -1;
        horizontalHeader()->viewport()->update();
    }
    QTableView::focusOutEvent(event);
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    if (m_keyboardHeader >= 0) {
        m_keyboardHeader = -1;
        horizontalHeader()->viewport()->update();
    }
    QTableView::mousePressEvent(event);
}

void ListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (current.isValid() && current.column() != 0) {
        placeCursor(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
        return;
    }
    QTableView::currentChanged(current, previous);
}

void ListView::placeCursor(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    // Into sight up or down; the columns stay where they were scrolled to.
    const int sideways = horizontalScrollBar()->value();
    selectionModel()->setCurrentIndex(index, command);
    scrollTo(index);
    horizontalScrollBar()->setValue(sideways);
}

void ListView::OnColumnClick(int) {}

void ListView::pressColumnHeader(int column)
{
    if (column >= 0 && column < m_rows.columnCount())
        emit horizontalHeader()->sectionClicked(column);
}

int ListView::rowsPerPage() const
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

int ListView::rowReachedBy(int key) const
{
    const int count = m_rows.count();
    const int selected = firstSelectedRow();
    // With no row selected, a step selects the row the cursor stands on (the first row, or
    // after a Delete the row that took the deleted one's place) rather than one beyond it,
    // since the cursor is drawn nowhere.
    const int cursor = currentIndex().isValid() ? currentIndex().row() : 0;
    const int step = selected < 0 ? 0 : 1;
    const int from = selected < 0 ? cursor : selected;
    int row;
    switch (key) {
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = count - 1;
        break;
    case Qt::Key_Up:
        row = from - step;
        break;
    case Qt::Key_Down:
        row = from + step;
        break;
    case Qt::Key_PageUp:
        row = from - step * rowsPerPage();
        break;
    case Qt::Key_PageDown:
        row = from + step * rowsPerPage();
        break;
    default:
        return -1;
    }
    return std::clamp(row, 0, std::max(0, count - 1));
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (headerKey(event))
        return;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        event->accept();
        return;
    }
    const int row = rowReachedBy(event->key());
    if (row < 0) {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_rows.count() == 0)
        return;
    const QModelIndex target = m_rows.index(row, 0);
    const bool cursorStays = currentIndex() == target;
    const bool selectionChanges = firstSelectedRow() != row;
    placeCursor(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A row selected where the cursor already stood (the first key after start, or after a
    // Delete) is told of here, since the cursor did not move.
    if (cursorStays && selectionChanges)
        announceNow();
}

void focusHome()
{
    if (QApplication::activeModalWidget())
        return;
    QWidget *window = mainWindow();
    auto *view = window ? window->findChild<ListView *>() : nullptr;
    if (!window || !window->isVisible() || !view || !view->isVisible())
        return;
    // A window manager brings the main window back to the front by itself, and a second request
    // arriving late would close a menu the user has opened since. Without one nothing is active
    // then, and the window is asked to be.
    const auto nothingActive = [window] {
        return !QApplication::activeWindow() && !QApplication::activeModalWidget() &&
               !QApplication::activePopupWidget() && window->isVisible();
    };
    QTimer::singleShot(std::chrono::milliseconds(150), view, [window, nothingActive] {
        if (!nothingActive())
            return;
        window->activateWindow();
        // The window manager may already hold the main window active: X then sends no focus
        // change, and Qt, which missed the one that came while the dialog went, would leave
        // the window inactive for a screen reader. Once the request has had its time, the
        // window is taken to be active.
        QTimer::singleShot(std::chrono::milliseconds(150), window, [window, nothingActive] {
            if (nothingActive())
                QApplication::setActiveWindow(window);
        });
    });
    // Takes effect, and is told of, as soon as the window is active.
    view->setFocus(Qt::OtherFocusReason);
    view->announceFocus();
}

} // namespace framework
