#pragma once

#include "document/tembroliadoc.h"
#include "list/tembroliaview.h"

// The catalogue document and its list view after the view's first initial update, as start-up
// leaves them, with no window around them.
struct ViewFixture
{
    CTembroliaDoc doc;
    CTembroliaView view;

    ViewFixture()
    {
        doc.AddView(&view);
        view.PreCreateWindow();
        view.OnInitialUpdate();
    }
};
