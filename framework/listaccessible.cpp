/*
 * Stands between screen readers and Qt's accessible table for a ListView. The installed factory
 * lets Qt build its table, then returns a ListAccessible that forwards to it but swaps some
 * children: column headers become pressable, and cells after column 0 lose their name. The
 * replacements are made on demand, kept by id so that the same child gives the same interface
 * again, and deleted with the ListAccessible. Qt's objects are held by id rather than by pointer
 * and looked up at each use, because Qt may delete them at any time; a failed lookup gives an
 * empty or neutral answer.
 */
#include "framework/listaccessible.h"

#include "framework/listview.h"

#include <QAccessible>
#include <QHeaderView>

namespace framework {

namespace {

// Set while listFactory asks Qt for its own table. That request goes through the installed
// factories again, and without the flag listFactory would call itself without end.
bool makingTable = false;

QAccessibleInterface *listFactory(const QString &className, QObject *object)
{
    auto *view = qobject_cast<ListView *>(object);
    // Asked once for each class the object is, from its own on: answered at the first.
    if (!view || makingTable || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Qt's table for the view, made by Qt's own factory. It stays registered under an id of its
    // own; the view is then known by the interface returned here, which deletes the table.
    makingTable = true;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    makingTable = false;
    // A null result leaves the search for an interface to Qt.
    if (!table)
        return nullptr;
    return new ListAccessible(view, table);
}

// A cell after the first of its row: Qt's cell, asked afresh each time, without a name. The first
// cell names the whole entry.
class OtherCellAccessible : public QAccessibleInterface
{
public:
    // Takes the cell's id, so that a cell Qt has deleted shows up as a null lookup instead of a
    // dangling pointer.
    OtherCellAccessible(ListView *view, QAccessible::Id cell) : m_view(view), m_cell(cell) {}

    bool isValid() const override { return m_view && cell() && cell()->isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return cell() ? cell()->window() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        // Asks for the view's registered interface, which is the ListAccessible and not Qt's
        // table, so that walking up from a cell leads to the same tree as walking down.
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Only the name is withheld; other texts still come from Qt's cell.
        if (t == QAccessible::Name || !cell())
            return {};
        return cell()->text(t);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return cell() ? cell()->rect() : QRect(); }
    QAccessible::Role role() const override { return cell() ? cell()->role() : QAccessible::Cell; }
    QAccessible::State state() const override
    {
        return cell() ? cell()->state() : QAccessible::State();
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Row, column and other cell details are thus answered by Qt's cell itself.
        return cell() ? cell()->interface_cast(type) : nullptr;
    }

    QAccessibleInterface *cell() const { return QAccessible::accessibleInterface(m_cell); }

private:
    QPointer<ListView> m_view;
    QAccessible::Id m_cell;
};

} // namespace

// uniqueId registers the table if it has no id yet, which makes the later lookups by id possible.
ListAccessible::ListAccessible(ListView *view, QAccessibleInterface *table)
    : m_view(view), m_table(QAccessible::uniqueId(table))
{}

ListAccessible::~ListAccessible()
{
    // Those that Qt has not deleted already (it deletes all it holds when the program ends).
    for (const auto &[index, id] : m_headers) {
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }
    // The keys are the ids of Qt's own cells and are left alone; only the replacements, the
    // values, are deleted here.
    for (const auto &[cell, id] : m_otherCells) {
        if (QAccessible::accessibleInterface(id))
            QAccessible::deleteAccessibleInterface(id);
    }
    if (QAccessible::accessibleInterface(m_table))
        QAccessible::deleteAccessibleInterface(m_table);
}

void ListAccessible::install()
{
    // The static initializer runs once however often install is called, so the factory is
    // installed a single time. A view whose interface Qt has already made before that keeps it.
    static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface *ListAccessible::table() const
{
    return QAccessible::accessibleInterface(m_table);
}

// Null both when the table is gone and when it offers no table interface, so callers need a single
// check.
QAccessibleTableInterface *ListAccessible::cells() const
{
    QAccessibleInterface *table = this->table();
    return table ? table->tableInterface() : nullptr;
}

// Turns a cell of Qt's into the one readers get. Null, anything that is no table cell, and cells
// of column 0 come back unchanged. For the others the replacement is looked up by the id of Qt's
// cell: if cell (2,1) has id 40 and its replacement is registered as 41, the map holds 40 -> 41,
// and the next request for (2,1) returns 41 again.
QAccessibleInterface *ListAccessible::asShown(QAccessibleInterface *cell) const
{
    QAccessibleTableCellInterface *place = cell ? cell->tableCellInterface() : nullptr;
    if (!place || place->columnIndex() == 0 || !m_view)
        return cell;
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    auto found = m_otherCells.find(id);
    // An entry alone is not enough, as Qt may have deleted the replacement; a new one then takes
    // over the same key.
    if (found != m_otherCells.end() && QAccessible::accessibleInterface(found->second))
        return QAccessible::accessibleInterface(found->second);
    // Qt makes its cells anew after a reset; those of cells it has deleted go.
    for (auto it = m_otherCells.begin(); it != m_otherCells.end();) {
        // This sweep runs only when a new replacement is needed, which keeps the map from growing
        // with each reset of the model.
        if (!QAccessible::accessibleInterface(it->first)) {
            if (QAccessible::accessibleInterface(it->second))
                QAccessible::deleteAccessibleInterface(it->second);
            // erase returns the following entry, so the loop must not step forward as well.
            it = m_otherCells.erase(it);
        } else {
            ++it;
        }
    }
    // Registering gives the replacement its id; it then lives until it is deleted through that id,
    // here or in the destructor.
    const QAccessible::Id shown =
        QAccessible::registerAccessibleInterface(new OtherCellAccessible(m_view, id));
    m_otherCells[id] = shown;
    return QAccessible::accessibleInterface(shown);
}

bool ListAccessible::isValid() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return false;
    return m_view && table->isValid();
}

QObject *ListAccessible::object() const
{
    return m_view;
}

QWindow *ListAccessible::window() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return nullptr;
    return table->window();
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
ListAccessible::relations(QAccessible::Relation match) const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return {};
    return table->relations(match);
}

QAccessibleInterface *ListAccessible::focusChild() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return nullptr;
    return table->focusChild();
}

QAccessibleInterface *ListAccessible::childAt(int x, int y) const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return nullptr;
    QAccessibleInterface *found = table->childAt(x, y);
    // A header is fetched through child() by its index, so that a hit on the screen gives the same
    // pressable interface as walking the children does.
    return found && found->role() == QAccessible::ColumnHeader ? child(table->indexOfChild(found))
                                                               : asShown(found);
}

QAccessibleInterface *ListAccessible::parent() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return nullptr;
    return table->parent();
}

// Column headers are replaced by a HeaderAccessible made at the first request and kept under the
// child index; other children go through asShown. Without the view a header is passed on as Qt
// made it, since there would be nothing to press.
QAccessibleInterface *ListAccessible::child(int index) const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return nullptr;
    QAccessibleInterface *cell = table->child(index);
    if (!cell || cell->role() != QAccessible::ColumnHeader || !m_view)
        return asShown(cell);
    auto found = m_headers.find(index);
    if (found == m_headers.end()) {
        // The column headers come first among the table's children, in column order.
        int column = 0;
        // Counts the headers before this one, so the column does not depend on other children: if
        // child 0 is no header and child 1 is the first header, index 1 gives column 0.
        for (int before = 0; before < index; ++before) {
            const QAccessibleInterface *other = table->child(before);
            if (other && other->role() == QAccessible::ColumnHeader)
                ++column;
        }
        auto *pressable = new HeaderAccessible(m_view, m_table, index, column);
        found = m_headers.emplace(index, QAccessible::registerAccessibleInterface(pressable)).first;
    }
    return QAccessible::accessibleInterface(found->second);
}

int ListAccessible::childCount() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return 0;
    return table->childCount();
}

// Undoes the replacing done by child and asShown, since Qt's table does not know the replacements.
// A header's index is its key in the map; another cell is first turned back into Qt's cell;
// whatever else comes in is Qt's own and is passed on.
int ListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return -1;
    for (const auto &[index, id] : m_headers) {
        if (QAccessible::accessibleInterface(id) == child)
            return index;
    }
    for (const auto &[cell, id] : m_otherCells) {
        if (QAccessible::accessibleInterface(id) == child)
            return table->indexOfChild(QAccessible::accessibleInterface(cell));
    }
    return table->indexOfChild(child);
}

QString ListAccessible::text(QAccessible::Text t) const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return {};
    return table->text(t);
}

void ListAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (QAccessibleInterface *table = this->table())
        table->setText(t, text);
}

QRect ListAccessible::rect() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return {};
    return table->rect();
}

QAccessible::Role ListAccessible::role() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return QAccessible::Table;
    return table->role();
}

QAccessible::State ListAccessible::state() const
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return {};
    return table->state();
}

void *ListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    QAccessibleInterface *table = this->table();
    if (!table)
        return nullptr;
    // Answered by this object, so that cells fetched through the table interface are replaced too.
    // The cast matters: the table interface is a second base, and its address has to be right
    // before it becomes a void pointer. Other interfaces come straight from Qt's table.
    if (type == QAccessible::TableInterface)
        return cells() ? static_cast<QAccessibleTableInterface *>(this) : nullptr;
    return table->interface_cast(type);
}

QAccessibleInterface *ListAccessible::caption() const
{
    return cells() ? cells()->caption() : nullptr;
}

QAccessibleInterface *ListAccessible::summary() const
{
    return cells() ? cells()->summary() : nullptr;
}

QAccessibleInterface *ListAccessible::cellAt(int row, int column) const
{
    // Must go through asShown, or a reader would get a named cell here and an unnamed one through
    // child().
    return cells() ? asShown(cells()->cellAt(row, column)) : nullptr;
}

int ListAccessible::selectedCellCount() const
{
    return cells() ? cells()->selectedCellCount() : 0;
}

QList<QAccessibleInterface *> ListAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> found =
        cells() ? cells()->selectedCells() : QList<QAccessibleInterface *>();
    // The loop variable is a reference to the pointer, so each cell is replaced within the list
    // itself.
    for (QAccessibleInterface *&cell : found)
        cell = asShown(cell);
    return found;
}

QString ListAccessible::columnDescription(int column) const
{
    return cells() ? cells()->columnDescription(column) : QString();
}

QString ListAccessible::rowDescription(int row) const
{
    return cells() ? cells()->rowDescription(row) : QString();
}

int ListAccessible::selectedColumnCount() const
{
    return cells() ? cells()->selectedColumnCount() : 0;
}

int ListAccessible::selectedRowCount() const
{
    return cells() ? cells()->selectedRowCount() : 0;
}

int ListAccessible::columnCount() const
{
    return cells() ? cells()->columnCount() : 0;
}

int ListAccessible::rowCount() const
{
    return cells() ? cells()->rowCount() : 0;
}

QList<int> ListAccessible::selectedColumns() const
{
    return cells() ? cells()->selectedColumns() : QList<int>();
}

QList<int> ListAccessible::selectedRows() const
{
    return cells() ? cells()->selectedRows() : QList<int>();
}

bool ListAccessible::isColumnSelected(int column) const
{
    return cells() && cells()->isColumnSelected(column);
}

bool ListAccessible::isRowSelected(int row) const
{
    return cells() && cells()->isRowSelected(row);
}

bool ListAccessible::selectRow(int row)
{
    return cells() && cells()->selectRow(row);
}

bool ListAccessible::selectColumn(int column)
{
    return cells() && cells()->selectColumn(column);
}

bool ListAccessible::unselectRow(int row)
{
    return cells() && cells()->unselectRow(row);
}

bool ListAccessible::unselectColumn(int column)
{
    return cells() && cells()->unselectColumn(column);
}

void ListAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    // Lets Qt's table bring its own cells in line with the model. Replacements are not touched
    // here; those whose cell has been deleted go at the next sweep in asShown.
    if (QAccessibleTableInterface *table = cells())
        table->modelChange(event);
}

// The index is the header's place among the table's children and finds Qt's header; the column is
// what the view is told on a press and compared with for the focus. The two need not be equal.
HeaderAccessible::HeaderAccessible(ListView *view, QAccessible::Id table, int index, int column)
    : m_view(view), m_table(table), m_index(index), m_column(column)
{}

QAccessibleInterface *HeaderAccessible::cell() const
{
    QAccessibleInterface *table = QAccessible::accessibleInterface(m_table);
    // Asks Qt's table and not the ListAccessible, whose child() would return this very object and
    // send each forwarded call round in a circle.
    return table ? table->child(m_index) : nullptr;
}

bool HeaderAccessible::isValid() const
{
    const QAccessibleInterface *header = cell();
    return m_view && header && header->isValid();
}

QObject *HeaderAccessible::object() const
{
    return nullptr;
}

QWindow *HeaderAccessible::window() const
{
    const QAccessibleInterface *header = cell();
    return header ? header->window() : nullptr;
}

QAccessibleInterface *HeaderAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface *HeaderAccessible::parent() const
{
    // The ListAccessible, as the view's registered interface.
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QAccessibleInterface *HeaderAccessible::child(int) const
{
    return nullptr;
}

int HeaderAccessible::childCount() const
{
    return 0;
}

int HeaderAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QString HeaderAccessible::text(QAccessible::Text t) const
{
    const QAccessibleInterface *header = cell();
    return header ? header->text(t) : QString();
}

void HeaderAccessible::setText(QAccessible::Text, const QString &) {}

QRect HeaderAccessible::rect() const
{
    const QAccessibleInterface *header = cell();
    return header ? header->rect() : QRect();
}

QAccessible::Role HeaderAccessible::role() const
{
    return QAccessible::ColumnHeader;
}

QAccessible::State HeaderAccessible::state() const
{
    const QAccessibleInterface *header = cell();
    QAccessible::State state = header ? header->state() : QAccessible::State();
    // Reached by the keys from the rows (Tab), as the platform's header row is not.
    state.focusable = true;
    // The keyboard focus stays with the view while a header is current, so both conditions are
    // needed: the view has the focus and its current header is this column.
    state.focused = m_view && m_view->hasFocus() && m_view->keyboardHeader() == m_column;
    return state;
}

void *HeaderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Comes before the forwarding, so that a reader's press arrives at doAction below and not at
    // Qt's header.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    if (QAccessibleInterface *header = cell())
        return header->interface_cast(type);
    return nullptr;
}

QStringList HeaderAccessible::actionNames() const
{
    return {pressAction()};
}

void HeaderAccessible::doAction(const QString &actionName)
{
    // Only the action offered by actionNames is carried out; another name, or a view that is gone,
    // does nothing.
    if (m_view && actionName == pressAction())
        m_view->pressColumnHeader(m_column);
}

QStringList HeaderAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

} // namespace framework
