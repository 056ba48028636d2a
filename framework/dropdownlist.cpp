#include "framework/dropdownlist.h"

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

} // namespace

DropDownList::DropDownList(bool sorted, QWidget *parent) : QComboBox(parent), m_sorted(sorted)
{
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
