#pragma once

#include "core/columns.h"
#include "document/tembroliadoc.h"
#include "list/tembroliaview.h"

#include <QHeaderView>
#include <QList>
#include <QTest>

// The catalogue document and its list view after the view's first initial update, as start-up
// leaves them, with no window around them; show() puts the list on the screen for clicks.
struct ViewFixture
{
    using Row = QList<QByteArray>;

    CTembroliaDoc doc;
    CTembroliaView view;

    ViewFixture()
    {
        doc.AddView(&view);
        view.PreCreateWindow();
        view.OnInitialUpdate();
    }

    void show()
    {
        view.resize(900, 400);
        view.show();
    }

    // A row as a catalogue file brings it, without the form: the texts from the first column on.
    void addRow(const Row &texts)
    {
        const int r = InsertEmptyRow(view, view.rows().count());
        for (int c = 0; c < texts.size(); ++c)
            view.rows().setCellText(r, c, texts[c]);
    }

    Row row(int r) const
    {
        Row texts;
        for (int c = 0; c < core::columnCount; ++c)
            texts.append(view.rows().cellText(r, c).toByteArray());
        return texts;
    }

    // Column `c`'s texts from the top of the list down.
    Row column(int c) const
    {
        Row texts;
        for (int r = 0; r < view.rows().count(); ++r)
            texts.append(view.rows().cellText(r, c).toByteArray());
        return texts;
    }

    void clickHeader(int c)
    {
        QHeaderView *header = view.horizontalHeader();
        const int x = header->sectionViewportPosition(c) + header->sectionSize(c) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(x, header->height() / 2));
    }

    void clickRow(int r)
    {
        const QRect cell = view.visualRect(view.model()->index(r, core::colHandle));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
};
