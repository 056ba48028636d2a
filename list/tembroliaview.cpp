#include "list/tembroliaview.h"

#include "core/allocationfaults.h"
#include "core/columns.h"
#include "core/coverdate.h"
#include "core/entrynumber.h"
#include "core/rowsort.h"
#include "core/valuetables.h"
#include "document/tembroliadoc.h"
#include "form/itemdlg.h"
#include "framework/dialogbuilder.h"
#include "framework/prompter.h"
#include "res/resource.h"
#include "res/strings.h"

#include <new>
#include <optional>

namespace {

// Runs a command that changes the rows. Each change either completes or, when memory runs out,
// leaves everything as it was; the user is told which.
template <class Change> void changeOrTell(QWidget *owner, Change &&change)
{
    try {
        change();
    } catch (const std::bad_alloc &) {
        framework::MessageBoxRequest request;
        request.owner = owner;
        request.caption = loadString(IDS_APP_NAME);
        request.text = loadString(IDS_OUT_OF_MEMORY);
        request.icon = framework::MessageBoxRequest::Icon::exclamation;
        request.buttons = QMessageBox::Ok;
        try {
            framework::Prompter::current().messageBox(request);
        } catch (const std::bad_alloc &) {
            // Not even room to say so; the rows are as they were all the same.
        }
    }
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
    // The keys go back to what they were when the rows could not be sorted by the new ones.
    const core::SortParams keysBefore = m_sortParams;
    const qint16 columnBefore = m_nSortColumn;
    const qint32 ascendingBefore = m_bSortAscending;
    changeOrTell(this, [&] {
        try {
            sortByClickedColumn(column);
        } catch (const std::bad_alloc &) {
            m_sortParams = keysBefore;
            m_nSortColumn = columnBefore;
            m_bSortAscending = ascendingBefore;
            throw;
        }
    });
}

void CTembroliaView::sortByClickedColumn(int column)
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
    changeOrTell(this, [&] { sortRowsWithKeysInForce(); });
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
    // Said before the form opens, so that nothing typed is lost.
    if (core::numbersLeft(m_nNextNumber) == 0) {
        framework::MessageBoxRequest refusal;
        refusal.owner = this;
        refusal.caption = loadString(IDS_APP_NAME);
        refusal.text = loadString(IDS_NO_NUMBER_LEFT)
                           .arg(QString::fromLatin1(
                               core::formatEntryNumber(core::largestEntryNumber, m_nNumberStyle)));
        refusal.icon = framework::MessageBoxRequest::Icon::exclamation;
        framework::Prompter::current().messageBox(refusal);
        return;
    }
    changeOrTell(this, [&] {
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        if (dlg.DoModal() == IDOK)
            ApplyFormToRow(dlg, true);
    });
}

void CTembroliaView::OnItemEdit()
{
    // Disabled while no row is selected; a direct call then has nothing to edit.
    if (firstSelectedRow() < 0)
        return;
    changeOrTell(this, [&] {
        CItemDlg dlg;
        CopyRowToForm(dlg);
        dlg.m_bInsert = 0;
        if (dlg.DoModal() == IDOK)
            ApplyFormToRow(dlg, false);
    });
}

void CTembroliaView::OnItemDelete()
{
    if (firstSelectedRow() < 0)
        return;
    changeOrTell(this, [&] { deleteSelectedRow(); });
}

void CTembroliaView::deleteSelectedRow()
{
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
    // The deletion needs no room; what the selection needs to follow it is Qt's.
    m_knownOrder.keepOrderThrough(rows(), m_sortParams, [&] { rows().deleteRow(r); });
    const core::BenignAllocations selectionFollows;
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

    const core::DateParts date = core::splitDate(cells.cellText(r, core::colDate));
    dlg.m_strDay = date.day.toByteArray();
    dlg.m_strMonth = date.month.toByteArray();
    dlg.m_strYear = date.year.toByteArray();
}

void CTembroliaView::ApplyFormToRow(const CItemDlg &dlg, bool bInsert)
{
    const int selected = firstSelectedRow();
    QByteArray id = bInsert ? QByteArray() : rows().cellText(selected, core::colId).toByteArray();

    const QByteArray date = core::composeDate(dlg.m_nYear, dlg.m_nMonth, dlg.m_nDay);

    std::array<QByteArrayView, core::columnCount> texts = {
        id,
        dlg.m_strHandle,
        dlg.m_strGroups,
        dlg.m_strRealName,
        core::tableText(core::countryNames, dlg.m_nCountry),
        dlg.m_strTitle,
        date,
        dlg.m_strRemarks,
    };
    m_sortParams.pView = &rows();
    // The row is written whole in one step, and undone when the sort after it finds no room:
    // a change either completes or leaves the rows and the numbering as they were.
    const qint32 numberBefore = m_nNextNumber;
    bool appended = false;
    std::optional<core::RowModel::Replacement> edited;
    try {
        m_knownOrder.changeOneRow(rows(), m_sortParams, [&] {
            if (!bInsert) {
                edited.emplace(rows(), selected, texts);
                return selected;
            }
            id = NextEntryNumber();
            texts[core::colId] = id;
            const int r = rows().appendRow(texts);
            appended = true;
            return r;
        });
    } catch (...) {
        if (appended)
            rows().deleteRow(rows().count() - 1);
        m_nNextNumber = numberBefore;
        throw;
    }
    if (edited)
        edited->keep();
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
