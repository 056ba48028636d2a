#pragma once

#include "platform/prompter.h"

#include <QList>
#include <QStringList>

// Answers message boxes and file dialogs from a script and records what was asked. Install it
// for the length of a test; an unscripted question fails the test's expectations with NoButton
// or an empty name.
class ScriptedPrompter : public platform::Prompter
{
public:
    ScriptedPrompter() { platform::Prompter::install(this); }
    ~ScriptedPrompter() override { platform::Prompter::install(nullptr); }
    ScriptedPrompter(const ScriptedPrompter &) = delete;
    ScriptedPrompter &operator=(const ScriptedPrompter &) = delete;

    QList<QMessageBox::StandardButton> answers;
    QStringList fileNames; // an empty name cancels the dialog

    QList<platform::MessageBoxRequest> messages;
    QList<platform::FileDialogRequest> dialogs;

    QMessageBox::StandardButton messageBox(const platform::MessageBoxRequest &request) override
    {
        messages.append(request);
        return answers.isEmpty() ? QMessageBox::NoButton : answers.takeFirst();
    }

    QString fileDialog(const platform::FileDialogRequest &request) override
    {
        dialogs.append(request);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
};
