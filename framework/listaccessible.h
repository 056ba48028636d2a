#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

#include <map>

namespace framework {

class ListView;

// The list as a screen reader sees it: Qt's own table, whose column headers also offer the
// press action, which sorts exactly as a click on the header does. A row is one entry, which its
// first cell names whole; the row's other cells carry no name of their own, so that a reader that
// reads the whole row (Orca does on every move) says the entry once.
class ListAccessible : public QAccessibleInterface, public QAccessibleTableInterface
{
public:
    ListAccessible(ListView *view, QAccessibleInterface *table);
    ~ListAccessible() override;
    ListAccessible(const ListAccessible &) = delete;
    ListAccessible &operator=(const ListAccessible &) = delete;

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface *caption() const override;
    QAccessibleInterface *summary() const override;
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // Makes every ListView's interface one of these from now on; once is enough.
    static void install();

private:
    // Qt's own table, or nullptr once it is gone.
    QAccessibleInterface *table() const;
    QAccessibleTableInterface *cells() const;
    // Qt's cell as a reader is to see it: a cell after the first of its row without its name.
    QAccessibleInterface *asShown(QAccessibleInterface *cell) const;

    QPointer<ListView> m_view;
    QAccessible::Id m_table;
    // The header cells with their action, by the table's child index.
    mutable std::map<int, QAccessible::Id> m_headers;
    // The cells after the first of their row, by Qt's own cell.
    mutable std::map<QAccessible::Id, QAccessible::Id> m_otherCells;
};

// A column header of the list: Qt's header cell, with the press action.
class HeaderAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    HeaderAccessible(ListView *view, QAccessible::Id table, int index, int column);

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    // Qt's own cell, asked afresh each time: the table makes its cells anew after a reset.
    QAccessibleInterface *cell() const;

    QPointer<ListView> m_view;
    QAccessible::Id m_table;
    int m_index;
    int m_column;
};

} // namespace framework
