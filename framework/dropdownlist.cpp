#include "framework/dropdownlist.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComplex>

#include <algorithm>

namespace framework {

namespace {

// The platform's drop-down arrow is as wide as a scroll bar, narrow beside the dialog font's
// letters; the style's own would leave a narrow list no room for its entries (a year, in 32
// dialog units). Here the arrow is as wide as a line of the list's font is high.
class DropDownStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override
    {
        const QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox || !option ||
            (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return rect;
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        const int spare = std::max(0, arrow.width() - option->fontMetrics.height());
        const bool leftToRight = option->direction != Qt::RightToLeft;
        if (part == SC_ComboBoxArrow)
            return leftToRight ? rect.adjusted(spare, 0, 0, 0) : rect.adjusted(0, 0, -spare, 0);
        return leftToRight ? rect.adjusted(0, 0, spare, 0) : rect.adjusted(-spare, 0, 0, 0);
    }
};

// One for all the lists; it follows the application's style, which it is made from.
QStyle *dropDownStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new DropDownStyle;
        style->setParent(qApp);
    }
    return style;
}

// The list as a screen reader sees it: Qt's own combo box, which also offers its shown entry as
// its text. Qt names a list by that entry, but a reader that has the label names it by the label
// and looks for the value in the text; and a change of entry is told as a change of that text.
class DropDownAccessible : public QAccessibleInterface, public QAccessibleTextInterface
{
public:
    DropDownAccessible(DropDownList *list, QAccessibleInterface *combo)
        : m_list(list), m_combo(QAccessible::uniqueId(combo))
    {}
    ~DropDownAccessible() override
    {
        if (QAccessible::accessibleInterface(m_combo))
            QAccessible::deleteAccessibleInterface(m_combo);
    }
    DropDownAccessible(const DropDownAccessible &) = delete;
    DropDownAccessible &operator=(const DropDownAccessible &) = delete;

    bool isValid() const override { return m_list && combo() && combo()->isValid(); }
    QObject *object() const override { return m_list; }
    QWindow *window() const override { return combo() ? combo()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return combo() ? combo()->relations(match) : decltype(relations(match))();
    }
    QAccessibleInterface *focusChild() const override
    {
        return combo() ? combo()->focusChild() : nullptr;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        return combo() ? combo()->childAt(x, y) : nullptr;
    }
    QAccessibleInterface *parent() const override { return combo() ? combo()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override
    {
        return combo() ? combo()->child(index) : nullptr;
    }
    int childCount() const override { return combo() ? combo()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return combo() ? combo()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        return combo() ? combo()->text(t) : QString();
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (combo())
            combo()->setText(t, text);
    }
    QRect rect() const override { return combo() ? combo()->rect() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ComboBox; }
    QAccessible::State state() const override
    {
        QAccessible::State state = combo() ? combo()->state() : QAccessible::State();
        state.readOnly = true;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return combo() ? combo()->interface_cast(type) : nullptr;
    }

    // The shown entry, read-only, with the caret at its start; while the list has the focus the
    // entry is drawn highlighted, and is selected text.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = selectionCount() ? characterCount() : 0;
    }
    int selectionCount() const override
    {
        return m_list && m_list->hasFocus() && characterCount() > 0 ? 1 : 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString shown = m_list ? m_list->currentText() : QString();
        if (endOffset < 0 || endOffset > shown.size())
            endOffset = static_cast<int>(shown.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return shown.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override
    {
        return m_list ? static_cast<int>(m_list->currentText().size()) : 0;
    }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    QAccessibleInterface *combo() const { return QAccessible::accessibleInterface(m_combo); }

    QPointer<DropDownList> m_list;
    QAccessible::Id m_combo;
};

bool makingCombo = false;

QAccessibleInterface *dropDownFactory(const QString &className, QObject *object)
{
    auto *list = qobject_cast<DropDownList *>(object);
    if (!list || makingCombo || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Qt's combo box for the list, made by Qt's own factory; the interface returned here owns it.
    makingCombo = true;
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(list);
    makingCombo = false;
    if (!combo)
        return nullptr;
    return new DropDownAccessible(list, combo);
}

} // namespace

DropDownList::DropDownList(bool sorted, QWidget *parent) : QComboBox(parent), m_sorted(sorted)
{
    static const bool installed = [] {
        QAccessible::installFactory(dropDownFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // A change of the shown entry while the list has the focus (Down in the closed list) is
    // told to a screen reader as the new text put in, selected. Only the insertion: a reader
    // told of the old text going too would say that the selection was deleted.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!QAccessible::isActive() || !hasFocus() || text.isEmpty())
            return;
        QAccessibleTextInsertEvent inserted(this, 0, text);
        QAccessible::updateAccessibility(&inserted);
    });
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    setStyle(dropDownStyle());
}

int DropDownList::AddString(const QString &text)
{
    int index = count();
    if (m_sorted) {
        // Behind every entry that does not sort after it.
        index = 0;
        while (index < count() && QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    return InsertString(index, text);
}

int DropDownList::InsertString(int index, const QString &text)
{
    if (index < 0 || index > count())
        index = count();
    insertItem(index, text);
    return index;
}

int DropDownList::DeleteString(int index)
{
    if (index < 0 || index >= count())
        return -1;
    removeItem(index);
    return count();
}

int DropDownList::FindString(int startAfter, const QString &prefix) const
{
    const int n = count();
    if (n == 0)
        return -1;
    const int first = startAfter < 0 || startAfter >= n ? 0 : startAfter + 1;
    for (int step = 0; step < n; ++step) {
        const int index = (first + step) % n;
        if (itemText(index).startsWith(prefix, Qt::CaseInsensitive))
            return index;
    }
    return -1;
}

int DropDownList::SelectString(int startAfter, const QString &prefix)
{
    const int index = FindString(startAfter, prefix);
    if (index >= 0)
        SetCurSel(index);
    return index;
}

int DropDownList::SetCurSel(int index)
{
    if (index < -1 || index >= count()) {
        setCurrentIndex(-1);
        return -1;
    }
    setCurrentIndex(index);
    return index;
}

} // namespace framework
