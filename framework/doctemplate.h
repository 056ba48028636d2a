#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace framework {

class Document;
class FrameWnd;
class ListView;

// The single-document template: it makes the one document, its frame and its view at start-up
// and owns the document and the frame for the rest of the run.
class SingleDocTemplate
{
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    using FrameFactory = std::function<std::unique_ptr<FrameWnd>()>;
    using ViewFactory = std::function<ListView *()>;

    SingleDocTemplate(int resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                      ViewFactory newView);
    ~SingleDocTemplate();
    SingleDocTemplate(const SingleDocTemplate &) = delete;
    SingleDocTemplate &operator=(const SingleDocTemplate &) = delete;

    template <class Doc, class Frame, class View>
    static std::unique_ptr<SingleDocTemplate> create(int resourceId)
    {
        return std::make_unique<SingleDocTemplate>(
            resourceId, [] { return std::make_unique<Doc>(); },
            [] { return std::make_unique<Frame>(); }, [] { return new View; });
    }

    // Start-up: makes the document, the frame and the view, then an empty catalogue (empty
    // path) or the named file's, and shows the frame. False when that fails: the message has
    // been shown, and the frame is gone without having been shown or asked to close.
    bool OpenDocumentFile(const QString &path);

    Document *document() const { return m_document.get(); }
    FrameWnd *frame() const { return m_frame.get(); }

    // Field `index` of the template's string: 0 window title, 1 document name, 2 name for New,
    // 3 filter name, 4 filter extension, 5 file type id, 6 file type name.
    QString GetDocString(int index) const;

    // Destroys the frame, its view and the document.
    void CloseAllDocuments();

private:
    bool createFrame();

    int m_nIDResource;
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<FrameWnd> m_frame;
};

} // namespace framework
