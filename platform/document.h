#pragma once

#include <QString>

class QWidget;

namespace platform {

class Archive;
class ListView;

// The framework's document: a title, a path, a modified flag and the one view that shows it.
class Document
{
public:
    Document() = default;
    virtual ~Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The new-document step: the contents go, the path is emptied, the flag cleared.
    virtual bool OnNewDocument();
    virtual void DeleteContents() {}
    virtual void Serialize(Archive &archive) = 0;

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
    // Reads the file into the document (nothing is read from a file of length zero); shows the
    // failure's message and returns false when it cannot be opened or read.
    virtual bool OnOpenDocument(const QString &path);
    // Writes the document to the file, replacing an existing one only once all of it is
    // written; shows the failure's message and returns false when that fails.
    virtual bool OnSaveDocument(const QString &path);
    // Save As when `replace` is set or there is no path: asks for a name, then saves.
    bool DoSave(const QString &path, bool replace = true);
    // Saves in place when the path names an existing writable file, otherwise as Save As.
    bool DoFileSave();
    // While modified: asks whether to save. False when the command should stop.
    virtual bool SaveModified();
    // The open procedure for a chosen name: same-file check, save question, read, path and
    // title, the view's initial update.
    bool OpenDocumentFile(const QString &name);

    // Command handlers: Open (the application's), Save and Save As (the document's).
    void OnFileOpen();
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(m_path, true); }

    // The main window: it owns the messages and comes to the front on a same-file Open.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();

private:
    ListView *m_view = nullptr;
    QString m_path;
    QString m_title;
    bool m_modified = false;
};

} // namespace platform
