#pragma once

#include "framework/prompter.h"

#include <QList>
#include <QStringList>

// Answers message boxes and file dialogs from a script and records what was asked. Install it
// for the length of a test; an unscripted question fails the test's expectations with NoButton
// or an empty name.
class ScriptedPrompter : public framework::Prompter
{
public:
    ScriptedPrompter() { framework::Prompter::install(this); }
    ~ScriptedPrompter() override { framework::Prompter::install(nullptr); }
    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;

    QList<QMessageBox::StandardButton> answers;
    QStringList fileNames; // an empty name cancels the dialog

    QList<framework::MessageBoxRequest> messages;
    QList<framework::FileDialogRequest> dialogs;

    QMessageBox::StandardButton messageBox(const framework::MessageBoxRequest &request) override
    {
        messages.append(request);
        return answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
    }

    QString fileDialog(const framework::FileDialogRequest &request) override
    {
        dialogs.append(request);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
};
