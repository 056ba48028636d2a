#pragma once

#include "framework/cmdtarget.h"

#include <QString>

class QWidget;

namespace core {
class Archive;
} // namespace core

namespace framework {

class ListView;

// The framework's document: a title, a path, a modified flag and the one view that shows it,
// with the procedures that read it from a file and write it to one. Its command map has Save
// and Save As.
class Document : public CmdTarget
{
public:
    Document() = default;
    ~Document() override = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The new-document step: the contents go, the path is emptied, the flag cleared.
    virtual bool OnNewDocument();
    virtual void DeleteContents() {}
    virtual void Serialize(core::Archive &archive) = 0;

    void AddView(ListView *view);
    ListView *GetFirstView() const { return m_view; }

    const QString &GetPathName() const { return m_path; }
    // Stores the full path and titles the document with the file's name.
    void SetPathName(const QString &path);
    const QString &GetTitle() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // ---- the framework's procedures around the file
    // Reads the file into the document (nothing is read from a file of length zero) and clears
    // the modified flag. Shows the failure's message and returns false when the file cannot be
    // opened or read; what a failed read did stays done. The path is set by the caller.
    virtual bool OnOpenDocument(const QString &path);
    // Writes the document to the file, replacing an existing one only once all of it is
    // written, then takes the file's path and clears the flag. Shows the failure's message and
    // returns false when that fails; nothing is changed then.
    virtual bool OnSaveDocument(const QString &path);
    // Asks for a name first when `replace` is set or `path` is empty, proposing `path` or else
    // the title cut before its first space, "#", "%", ";", "/" or backslash; then saves. False
    // when the dialog is cancelled or the save fails.
    bool DoSave(const QString &path, bool replace = true);
    // Ctrl+S: in place when the path names an existing file that is not read-only, otherwise
    // exactly Save As.
    bool DoFileSave();
    // While modified: asks whether to save changes (Yes saves as Ctrl+S does). False when the
    // command that asked should stop.
    virtual bool SaveModified();
    // The open procedure for a chosen name: the same file only comes to the front; otherwise
    // the read, the path and title, the view's initial update. False when nothing new was
    // opened. The Open command asks whether to save changes before it shows its dialog.
    bool OpenDocumentFile(const QString &name);

    // Command handlers: Open (the application's), Save and Save As (the document's).
    void OnFileOpen();
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(m_path, true); }

    bool OnCmdMsg(int id, CmdUI *state) override;

private:
    // The view is named for the catalogue's file, or as untitled while there is none.
    void nameView() const;

    ListView *m_view = nullptr;
    QString m_path;
    QString m_title;
    bool m_modified = false;
};

} // namespace framework
