#include "framework/dropdownlist.h"

namespace framework {

DropDownList::DropDownList(bool sorted, QWidget *parent) : QComboBox(parent), m_sorted(sorted)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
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
