#pragma once

#include "core/rowsort.h"
#include "document/catalogueview.h"
#include "framework/cmdtarget.h"
#include "framework/listview.h"

#include <QByteArray>

class CItemDlg;
class CTembroliaDoc;

// The cover table: the list view that holds and shows the catalogue's rows, issues entry
// numbers and sorts the rows by up to three keys.
class CTembroliaView : public framework::ListView,
                       public framework::CmdTarget,
                       public CCatalogueView
{
    Q_OBJECT

public:
    explicit CTembroliaView(QWidget *parent = nullptr);

    CTembroliaDoc *GetDocument() const;

    bool PreCreateWindow() override;
    void OnInitialUpdate() override;

    // The next entry number's text; advances the counter.
    QByteArray NextEntryNumber();

    bool OnCmdMsg(int id, framework::CmdUI *state) override;

    core::RowModel &CatalogueRows() override { return rows(); }
    qint32 &NextNumberCounter() override { return m_nNextNumber; }

    // Command handlers.
    void OnViewSort();
    void OnFileNew();
    void OnItemInsert();
    void OnItemEdit();
    void OnItemDelete();
    // Edit and Delete are enabled exactly while a row is selected.
    void OnUpdateItemEdit(framework::CmdUI &state);
    void OnUpdateItemDelete(framework::CmdUI &state);

    // Fills the form from the selected row, splitting its Date text into year, month and day.
    void CopyRowToForm(CItemDlg &dlg);
    // Composes the eight cell texts from a form closed with OK, writes them into a new row at
    // the end (insert) or the selected row (edit) and re-sorts with the keys in force.
    void ApplyFormToRow(const CItemDlg &dlg, bool bInsert);

    // Set by PreCreateWindow and the initial update; zero until then.
    qint32 m_bInitialized = 0;
    qint32 m_nNumberStyle = 0;
    qint32 m_nNextNumber = 0;
    qint16 m_nSortColumn = 0;
    qint32 m_bSortAscending = 0;
    core::SortParams m_sortParams;

protected:
    void OnColumnClick(int column) override;

private:
    void sortRowsWithKeysInForce();
    void sortByClickedColumn(int column);
    void deleteSelectedRow();

    // Whether the rows are known to stand in order under the keys in force, so that an Insert
    // or an Edit need place only its row.
    core::KnownOrder m_knownOrder;
};

// Appends a row of eight empty texts at index n, keyed n; returns its index.
int InsertEmptyRow(CTembroliaView &view, int n);
