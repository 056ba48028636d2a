#pragma once

#include <QComboBox>

namespace framework {

// A drop-down list without an edit field, with the list operations of the desktop platform's
// combo box. Indexes count from 0; -1 means none. Only the user's own changes of the selection
// are reported, through QComboBox::activated.
class DropDownList : public QComboBox
{
    Q_OBJECT

public:
    explicit DropDownList(bool sorted = false, QWidget *parent = nullptr);

    bool isSorted() const { return m_sorted; }

    // Appends `text`, or puts it in its sorted place in a sorted list; returns its index.
    int AddString(const QString &text);
    // Inserts at `index` whatever the sorting; -1 appends.
    int InsertString(int index, const QString &text);
    // Deletes the entry at `index`; returns the entries left, or -1 for an index out of range.
    int DeleteString(int index);
    // The first entry after `startAfter` whose text begins with `prefix`, ignoring case; the
    // search wraps round to the top, and -1 searches the whole list from entry 0.
    int FindString(int startAfter, const QString &prefix) const;
    // Selects what FindString finds and returns its index; when nothing is found the selection
    // stays as it was and -1 is returned.
    int SelectString(int startAfter, const QString &prefix);
    int GetCurSel() const { return currentIndex(); }
    // Selects entry `index` (-1 clears the selection); returns `index`, or -1 when out of range.
    int SetCurSel(int index);
    int GetCount() const { return count(); }

private:
    bool m_sorted;
};

} // namespace framework
