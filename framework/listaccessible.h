#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

#include <map>

namespace framework {

class ListView;

// The list as a screen reader sees it: Qt's own table, whose column headers also offer the
// press action, which sorts exactly as a click on the header does.
class ListAccessible : public QAccessibleInterface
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

    // Makes every ListView's interface one of these from now on; once is enough.
    static void install();

private:
    // Qt's own table, or nullptr once it is gone.
    QAccessibleInterface *table() const;

    QPointer<ListView> m_view;
    QAccessible::Id m_table;
    // The header cells with their action, by the table's child index.
    mutable std::map<int, QAccessible::Id> m_headers;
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
