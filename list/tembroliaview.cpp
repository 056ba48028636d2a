#include "list/tembroliaview.h"

#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/rowsort.h"
#include "core/valuetables.h"
#include "document/tembroliadoc.h"
#include "form/itemdlg.h"
#include "framework/dialogbuilder.h"
#include "framework/prompter.h"
#include "res/resource.h"
#include "res/strings.h"

namespace {

// Entry `index` of a value table; a list index outside it reads as entry 0.
template <std::size_t N>
QByteArrayView tableText(const std::array<const char *, N> &table, qint32 index)
{
    return QByteArrayView(index >= 0 && static_cast<std::size_t>(index) < N ? table[index]
                                                                            : table[0]);
}

} // namespace

CTembroliaView::CTembroliaView(QWidget *parent) : framework::ListView(parent)
{
    // What a screen reader calls the list while the catalogue has no file.
    setUntitledName(QStringLiteral("Covers"));
}

bool CTembroliaView::OnCmdMsg(int id, framework::CmdUI *state)
{
    static const std::array<Entry<CTembroliaView>, 5> map = {{
        {ID_VIEW_SORT, &CTembroliaView::OnViewSort},
        {ID_FILE_NEW, &CTembroliaView::OnFileNew},
        {ID_ITEM_INSERT, &CTembroliaView::OnItemInsert},
        {ID_ITEM_EDIT, &CTembroliaView::OnItemEdit, &CTembroliaView::OnUpdateItemEdit},
        {ID_ITEM_DELETE, &CTembroliaView::OnItemDelete, &CTembroliaView::OnUpdateItemDelete},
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
    return framework::ListView::PreCreateWindow();
}

void CTembroliaView::OnInitialUpdate()
{
    framework::ListView::OnInitialUpdate();

    if (!m_bInitialized) {
        setReportStyle();
        // The widths keep their proportions at the list's font, as a dialog's layout does.
        const framework::DialogUnits units(font());
        for (int c = 0; c < core::columnCount; ++c)
            insertColumn(c, QString::fromLatin1(core::columnTitles[static_cast<size_t>(c)]),
                         units.fromPlatformPixelsX(core::columnWidths[static_cast<size_t>(c)]));
        OnFileNew();
        m_bInitialized = 1;
        m_nNumberStyle = core::numberStyleHash | core::numberStyleZeroFill;
        m_nNextNumber = 1;
    }

    m_nSortColumn = 0;
    m_bSortAscending = 1;
    m_sortParams = core::SortParams{};
    m_sortParams.pView = &rows();
    // After an Open the rows stand in file order.
    m_knownOrder.forget();
}

QByteArray CTembroliaView::NextEntryNumber()
{
    QByteArray text = core::formatEntryNumber(m_nNextNumber, m_nNumberStyle);
    m_nNextNumber = core::nextNumberAfter(m_nNextNumber);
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

void CTembroliaView::OnItemInsert()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    if (dlg.DoModal() == IDOK)
        ApplyFormToRow(dlg, true);
}

void CTembroliaView::OnItemEdit()
{
    // Disabled while no row is selected; a direct call then has nothing to edit.
    if (firstSelectedRow() < 0)
        return;
    CItemDlg dlg;
    CopyRowToForm(dlg);
    dlg.m_bInsert = 0;
    if (dlg.DoModal() == IDOK)
        ApplyFormToRow(dlg, false);
}

void CTembroliaView::OnItemDelete()
{
    if (firstSelectedRow() < 0)
        return;
    framework::MessageBoxRequest question;
    question.owner = this;
    question.caption = loadString(IDS_DELETE_CAPTION);
    question.text = loadString(IDS_DELETE_QUESTION);
    question.icon = framework::MessageBoxRequest::Icon::question;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::Yes;
    if (framework::Prompter::current().messageBox(question) != QMessageBox::Yes)
        return;
    const int r = firstSelectedRow();
    // Qt's list selects the row that takes the deleted one's place; here nothing stays
    // selected, and the cursor stays where the row stood. The rows left keep their order.
    m_knownOrder.keepOrderThrough(rows(), m_sortParams, [&] { rows().deleteRow(r); });
    selectionModel()->clearSelection();
    if (CTembroliaDoc *doc = GetDocument())
        doc->SetModifiedFlag();
}

void CTembroliaView::OnUpdateItemEdit(framework::CmdUI &state)
{
    state.Enable(firstSelectedRow() != -1);
}

void CTembroliaView::OnUpdateItemDelete(framework::CmdUI &state)
{
    OnUpdateItemEdit(state);
}

void CTembroliaView::CopyRowToForm(CItemDlg &dlg)
{
    const int r = firstSelectedRow();
    const core::RowModel &cells = rows();
    dlg.m_strHandle = cells.cellText(r, core::colHandle).toByteArray();
    dlg.m_strGroups = cells.cellText(r, core::colGroups).toByteArray();
    dlg.m_strRealName = cells.cellText(r, core::colRealName).toByteArray();
    dlg.m_strCountry = cells.cellText(r, core::colCountry).toByteArray();
    dlg.m_strTitle = cells.cellText(r, core::colTitle).toByteArray();
    dlg.m_strRemarks = cells.cellText(r, core::colRemarks).toByteArray();

    // YYYY/MM/DD; a shorter text gives what its characters hold.
    const QByteArray date = cells.cellText(r, core::colDate).toByteArray();
    dlg.m_strDay = date.right(2);
    dlg.m_strMonth = date.mid(5, 2);
    dlg.m_strYear = date.left(4);
}

void CTembroliaView::ApplyFormToRow(const CItemDlg &dlg, bool bInsert)
{
    const int selected = firstSelectedRow();
    QByteArray id = bInsert ? QByteArray() : rows().cellText(selected, core::colId).toByteArray();

    QByteArray date;
    date.append(tableText(core::yearNames, dlg.m_nYear));
    date.append('/');
    date.append(tableText(core::monthNames, dlg.m_nMonth));
    date.append('/');
    date.append(tableText(core::dayNames, dlg.m_nDay));

    std::array<QByteArrayView, core::columnCount> texts = {
        id,
        dlg.m_strHandle,
        dlg.m_strGroups,
        dlg.m_strRealName,
        tableText(core::countryNames, dlg.m_nCountry),
        dlg.m_strTitle,
        date,
        dlg.m_strRemarks,
    };
    m_sortParams.pView = &rows();
    m_knownOrder.changeOneRow(rows(), m_sortParams, [&] {
        int r = selected;
        if (bInsert) {
            r = InsertEmptyRow(*this, rows().count());
            // The number is taken after the row has been inserted.
            id = NextEntryNumber();
            texts[core::colId] = id;
        }
        for (int c = 0; c < core::columnCount; ++c)
            rows().setCellText(r, c, texts[static_cast<std::size_t>(c)]);
        return r;
    });
    if (CTembroliaDoc *doc = GetDocument())
        doc->SetModifiedFlag();
}

void CTembroliaView::sortRowsWithKeysInForce()
{
    m_sortParams.pView = &rows();
    m_knownOrder.sort(rows(), m_sortParams);
}

int InsertEmptyRow(CTembroliaView &view, int n)
{
    return view.rows().insertEmptyRow(n);
}
