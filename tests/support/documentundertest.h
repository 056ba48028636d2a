#pragma once

#include "doc/tembroliadoc.h"
#include "list/tembroliaview.h"
#include "platform/document.h"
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
        platform::Document::setMainWindow(&window);
        doc.AddView(&view);
        view.PreCreateWindow();
        view.OnInitialUpdate();
        doc.SetTitle(QStringLiteral("Untitled"));
    }
    ~DocumentUnderTest() { platform::Document::setMainWindow(nullptr); }
    DocumentUnderTest(const DocumentUnderTest &) = delete;
    DocumentUnderTest &operator=(const DocumentUnderTest &) = delete;
};
