#pragma once

#include "core/rowmodel.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>

namespace framework {

class Document;

// The rows as the list shows them. A row's first cell also names the whole entry for a screen
// reader: the first column's text, then each other column that holds a text, by its title.
class ListRows : public core::RowModel
{
    Q_OBJECT

public:
    using core::RowModel::RowModel;

    QString entryText(int row) const;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// The framework's view over a report-style list: it owns the rows and shows them, and belongs
// to one document, which reaches the rows through it.
class ListView : public QTableView
{
    Q_OBJECT

public:
    explicit ListView(QWidget *parent = nullptr);

    core::RowModel &rows() { return m_rows; }
    const core::RowModel &rows() const { return m_rows; }
    // The selected row, or -1 when none is.
    int firstSelectedRow() const;

    Document *document() const { return m_document; }
    void setDocument(Document *document) { m_document = document; }

    // Called while the view's window is being created, before its first initial update.
    virtual bool PreCreateWindow() { return true; }
    // Called when the frame is first shown and after every Open; the base repaints.
    virtual void OnInitialUpdate();

    // Report view: grid lines, whole-row single selection, clickable headers, no editing.
    void setReportStyle();
    void insertColumn(int index, const QString &title, int width);
    // What a click on the header of `column` does; a screen reader's press action comes here.
    void pressColumnHeader(int column);

    // The list is named for what it shows: the catalogue's file name, or the untitled name
    // while it has no file.
    void setUntitledName(const QString &name);
    void nameAfter(const QString &fileName);

    // Tells a screen reader, once the events in hand are done, where the keyboard focus is:
    // on the selected row's entry, or on the list itself when no row is selected.
    void announceFocus();

    // The column header the keys are on, or -1 while they are on the rows. Tab (or Shift+Tab)
    // from the rows goes to the header row, keeping the selection; there Left and Right move
    // between the headers, Space or Enter presses one as a click does, and Tab, Shift+Tab or
    // Escape go back to the rows.
    int keyboardHeader() const { return m_keyboardHeader; }

protected:
    // A click on a column header.
    virtual void OnColumnClick(int column);

    // The list moves between rows only, as the platform's list does: Up, Down, Page Up, Page
    // Down, Home and End (with or without Ctrl) select the row they reach, also when none was
    // selected; Left and Right scroll the columns sideways.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab stay in the list, which is the window's one control, and move nothing.
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // The current cell is always the first of its row, whichever cell was clicked, so that the
    // cell a screen reader is told of names the entry.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void announceNow();
    // The keys to the header of `column` (brought into sight), or back to the rows with -1.
    void moveToHeader(int column);
    bool headerKey(QKeyEvent *event);
    // Qt's cursor to `index`, which comes into sight up or down without the columns scrolling.
    void placeCursor(const QModelIndex &index, QItemSelectionModel::SelectionFlags command);

    // The row that `key` reaches, or -1 when the key is not one that moves between rows.
    int rowReachedBy(int key) const;
    int rowsPerPage() const;

    ListRows m_rows;
    Document *m_document = nullptr;
    QString m_untitledName;
    QTimer m_announcement;
    int m_keyboardHeader = -1;
};

// After a dialog or a message box: the main window active again, the keyboard focus in its list,
// and a screen reader told of it. Nothing while another modal window is still open.
void focusHome();

} // namespace framework
