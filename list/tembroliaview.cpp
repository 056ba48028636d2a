#include "list/tembroliaview.h"

#include "doc/tembroliadoc.h"
#include "list/columns.h"
#include "list/entrynumber.h"
#include "res/resource.h"

CTembroliaView::CTembroliaView(QWidget *parent) : platform::ListView(parent) {}

bool CTembroliaView::OnCmdMsg(int id, platform::CmdUI *state)
{
    static const std::array<Entry<CTembroliaView>, 2> map = {{
        {ID_VIEW_SORT, &CTembroliaView::OnViewSort},
        {ID_FILE_NEW, &CTembroliaView::OnFileNew},
    }};
    return dispatch(*this, map, id, state);
}

CTembroliaDoc *CTembroliaView::GetDocument() const
{
    return static_cast<CTembroliaDoc *>(document());
}

bool CTembroliaView::PreCreateWindow()
{
    m_bInitialized = 0;
    return platform::ListView::PreCreateWindow();
}

void CTembroliaView::OnInitialUpdate()
{
    platform::ListView::OnInitialUpdate();

    if (!m_bInitialized) {
        setReportStyle();
        for (int c = 0; c < columnCount; ++c)
            insertColumn(c, QString::fromLatin1(columnTitles[static_cast<size_t>(c)]),
                         columnWidths[static_cast<size_t>(c)]);
        OnFileNew();
        m_bInitialized = 1;
        m_nNumberStyle = numberStyleHash | numberStyleZeroFill;
        m_nNextNumber = 1;
    }

    m_nSortColumn = 0;
    m_bSortAscending = 1;
    m_sortParams = SortParams{};
    m_sortParams.pView = &rows();
}

QByteArray CTembroliaView::NextEntryNumber()
{
    QByteArray text = FormatEntryNumber(m_nNextNumber, m_nNumberStyle);
    m_nNextNumber = NextNumberAfter(m_nNextNumber);
    return text;
}

void CTembroliaView::OnColumnClick(int column)
{
    if (column == m_nSortColumn) {
        m_bSortAscending = m_bSortAscending == 1 ? 0 : 1;
    } else {
        // The earlier keys move down one place; the previous key 2 is dropped.
        m_sortParams.nColumn[2] = m_sortParams.nColumn[1];
        m_sortParams.bAscending[2] = m_sortParams.bAscending[1];
        m_sortParams.nColumn[1] = m_sortParams.nColumn[0];
        m_sortParams.bAscending[1] = m_sortParams.bAscending[0];
        m_bSortAscending = 1;
        m_sortParams.nColumn[0] = column;
    }
    m_sortParams.bAscending[0] = m_bSortAscending;
    m_nSortColumn = static_cast<qint16>(m_sortParams.nColumn[0]);
    sortRowsWithKeysInForce();
}

void CTembroliaView::OnViewSort()
{
    sortRowsWithKeysInForce();
}

void CTembroliaView::OnFileNew()
{
    if (CTembroliaDoc *doc = GetDocument()) {
        if (!doc->SaveModified())
            return;
        doc->OnNewDocument();
    }
}

void CTembroliaView::sortRowsWithKeysInForce()
{
    m_sortParams.pView = &rows();
    SortRows(rows(), m_sortParams);
}

int InsertEmptyRow(CTembroliaView &view, int n)
{
    return view.rows().insertEmptyRow(n);
}
