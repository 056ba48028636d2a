#pragma once

#include <QString>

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

private:
    ListView *m_view = nullptr;
    QString m_path;
    QString m_title;
    bool m_modified = false;
};

} // namespace platform
