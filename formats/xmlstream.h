#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

struct XML_ParserStruct;

namespace formats {

// An XML document read a token at a time, through expat: names, attributes and texts in UTF-8,
// from a document in the encoding its declaration names (UTF-8 unless it names one).
// Each token carries where it ends in the data, as a byte offset. No external entity or DTD is
// ever loaded; a document type that declares entities is reported at its end and nothing after
// it is parsed, and a reference to an entity that is not XML's own is a token of its own, never
// expanded. The document is taken to hold elements or texts,
// never both in one element: whitespace after an end tag or before a start tag stands between
// elements and is not handed over.
//
// The data comes from `more`, a piece at a time (an empty piece is the end; what it raises is
// raised by readNext() in its place). The tokens of a piece are taken before the next piece is
// asked for, so the current token ends in the last piece or, at most a byte, in the one before.
class XmlStream
{
public:
    enum Token
    {
        StartElement,
        EndElement,
        Characters,
        Comment,
        ProcessingInstruction,
        Doctype,         // at its end; firstEntity() names the first entity it declares
        EntityReference, // an entity that is not XML's own; name() is its name
        EndDocument,
        Invalid, // errorString() says why; the same at every later call
    };

    explicit XmlStream(std::function<QByteArrayView()> more);
    ~XmlStream();
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;

    Token readNext();
    // The current token, as readNext() gave it.
    Token token() const { return m_current.token; }

    // Of the current start element: the local name, its namespace and its name as written
    // (with the prefix).
    QByteArrayView name() const { return slice(m_current.name); }
    QByteArrayView namespaceUri() const { return slice(m_current.uri); }
    QByteArray qualifiedName() const;
    // The value of the current start element's attribute of that name as written (empty when
    // it has none).
    QByteArrayView attribute(QByteArrayView name) const;
    // Of Characters: the text, all of one run (characters and references, up to a piece's end).
    QByteArrayView text() const { return slice(m_current.name); }
    bool isWhitespace() const;
    QByteArrayView firstEntity() const { return slice(m_current.name); }

    // The byte offset in the data just after the current token.
    qint64 endOffset() const { return m_current.end; }
    // Invalid: why, where (line and column from 1), and whether the data ended too soon.
    QString errorString() const { return m_error; }
    qint64 errorLine() const { return m_errorLine; }
    qint64 errorColumn() const { return m_errorColumn; }
    bool endedEarly() const { return m_endedEarly; }

private:
    // Of a batch's bytes, which hold less than a piece's worth and a tag's.
    struct Range
    {
        qint32 from = 0;
        qint32 size = 0;
    };
    struct Event
    {
        qint64 end = 0; // where the token ends in the data
        Range name;     // or the text of Characters
        Range uri;
        Range prefix;
        qint32 firstAttribute = 0; // in the batch's attributes
        qint32 attributes = 0;
        Token token = EndDocument;
    };
    struct Attribute
    {
        Range name;
        Range value;
    };
    // The tokens of a piece, and the bytes they hold.
    struct Batch
    {
        std::vector<Event> events;
        std::vector<Attribute> attributes;
        std::string bytes;
        std::exception_ptr failure; // what `more` raised, after the tokens before it
        bool last = false;
    };

    QByteArrayView slice(Range range) const
    {
        return QByteArrayView(m_batch.bytes.data() + range.from, range.size);
    }

    // Parses pieces into `batch` until it holds a token or a failure.
    void fill(Batch &batch);

    Range keep(const char *bytes, size_t size);
    Event &add(Token token);
    // Splits expat's "uri\nlocal\nprefix" into the event's parts.
    void keepName(Event &event, const char *name);
    static void onStart(void *self, const char *name, const char **attributes);
    static void onEnd(void *self, const char *name);
    static void onText(void *self, const char *text, int size);
    static void onComment(void *self, const char *text);
    static void onInstruction(void *self, const char *target, const char *data);
    static void onDoctypeStart(void *self, const char *, const char *, const char *, int);
    static void onDoctypeEnd(void *self);
    static void onEntity(void *self, const char *name, int parameter, const char *, int,
                         const char *, const char *, const char *, const char *);
    static void onSkippedEntity(void *self, const char *name, int parameter);

    XML_ParserStruct *m_parser;
    std::function<QByteArrayView()> m_more;
    Batch *m_filling = nullptr;
    bool m_lastPiece = false; // the end has been handed to expat
    bool m_suspended = false; // expat stopped after a token, to go on later
    bool m_parsed = false;    // expat is done
    std::string m_entity;     // the first entity the document type declares
    bool m_blank = false;     // the last Characters are whitespace only
    QString m_error;
    qint64 m_errorLine = 0;
    qint64 m_errorColumn = 0;
    bool m_endedEarly = false;

    // The tokens being taken.
    Batch m_batch;
    std::size_t m_next = 0;
    Event m_current;
};

} // namespace formats
