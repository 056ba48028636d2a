#pragma once

#include "list/sortparams.h"
#include "platform/cmdtarget.h"
#include "platform/listview.h"

#include <QByteArray>

class CTembroliaDoc;

// The cover table: the list view that holds and shows the catalogue's rows, issues entry
// numbers and sorts the rows by up to three keys.
class CTembroliaView : public platform::ListView, public platform::CmdTarget
{
    Q_OBJECT

public:
    explicit CTembroliaView(QWidget *parent = nullptr);

    CTembroliaDoc *GetDocument() const;

    bool PreCreateWindow() override;
    void OnInitialUpdate() override;

    // The next entry number's text; advances the counter.
    QByteArray NextEntryNumber();

    bool OnCmdMsg(int id, platform::CmdUI *state) override;

    // Command handlers.
    void OnViewSort();
    void OnFileNew();

    // Set by PreCreateWindow and the initial update; zero until then.
    qint32 m_bInitialized = 0;
    qint32 m_nNumberStyle = 0;
    qint32 m_nNextNumber = 0;
    qint16 m_nSortColumn = 0;
    qint32 m_bSortAscending = 0;
    SortParams m_sortParams;

protected:
    void OnColumnClick(int column) override;

private:
    void sortRowsWithKeysInForce();
};

// Appends a row of eight empty texts at index n, keyed n; returns its index.
int InsertEmptyRow(CTembroliaView &view, int n);
