#pragma once

#include "framework/document.h"
#include "framework/mainwindow.h"
#include "res/programresources.h"
#include "support/scriptedprompter.h"
#include "support/viewfixture.h"

#include <QWidget>

// The program's resources and a main window to own the messages, with a scripted prompter to
// answer them; made before the document and its view, gone after them.
struct MessageOwner
{
    QWidget window;
    ScriptedPrompter prompter;

    MessageOwner()
    {
        res::installResources();
        framework::setMainWindow(&window);
    }
    ~MessageOwner() { framework::setMainWindow(nullptr); }
    MessageOwner(const MessageOwner &) = delete;
    MessageOwner &operator=(const MessageOwner &) = delete;
};

// The document and its view as the program sets them up, under a MessageOwner.
struct DocumentUnderTest : MessageOwner, ViewFixture
{
    DocumentUnderTest() { doc.SetTitle(QStringLiteral("Untitled")); }
};
