#pragma once

#include "document/tembroliadoc.h"
#include "framework/document.h"
#include "list/tembroliaview.h"
#include "res/programresources.h"
#include "support/scriptedprompter.h"

#include <QWidget>

// The document and its view as the program sets them up, with a main window to own the
// messages and a scripted prompter to answer them.
struct DocumentUnderTest
{
    QWidget window;
    ScriptedPrompter prompter;
    CTembroliaDoc doc;
    CTembroliaView view;

    DocumentUnderTest()
    {
        res::installResources();
        framework::Document::setMainWindow(&window);
        doc.AddView(&view);
        view.PreCreateWindow();
        view.OnInitialUpdate();
        doc.SetTitle(QStringLiteral("Untitled"));
    }
    ~DocumentUnderTest() { framework::Document::setMainWindow(nullptr); }
    DocumentUnderTest(const DocumentUnderTest &) = delete;
    DocumentUnderTest &operator=(const DocumentUnderTest &) = delete;
};
