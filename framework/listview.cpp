#include "framework/listview.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace framework {

ListView::ListView(QWidget *parent) : QTableView(parent)
{
    setModel(&m_rows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(false);
    verticalHeader()->hide();
    // Every row has the same height, which keeps a million rows cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnColumnClick(column); });
}

int ListView::firstSelectedRow() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    int first = -1;
    for (const QModelIndex &index : rows) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first;
}

void ListView::OnInitialUpdate()
{
    viewport()->update();
}

void ListView::setReportStyle()
{
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void ListView::insertColumn(int index, const QString &title, int width)
{
    m_rows.insertColumn(index, title);
    horizontalHeader()->resizeSection(index, width);
}

void ListView::OnColumnClick(int) {}

} // namespace framework
