#pragma once

#include "core/rowmodel.h"

#include <QTableView>

namespace framework {

class Document;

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

protected:
    // A click on a column header.
    virtual void OnColumnClick(int column);

    // The list moves between rows only, as the platform's list does: Up, Down, Page Up, Page
    // Down, Home and End (with or without Ctrl) select the row they reach, also when none was
    // selected; Left and Right scroll the columns sideways.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The row that `key` reaches, or -1 when the key is not one that moves between rows.
    int rowReachedBy(int key) const;
    int rowsPerPage() const;

    core::RowModel m_rows;
    Document *m_document = nullptr;
};

} // namespace framework
