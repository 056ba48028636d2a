#include "formats/xmlstream.h"

#include <expat.h>

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

// Between a name's namespace, local name and prefix in what expat hands over: a byte that no
// name and no namespace (an attribute's value, whose line ends are spaces by then) holds.
constexpr char nameParts = '\n';

// A single-byte encoding that expat does not know itself (ISO-8859-15, windows-1252...), byte by
// byte through Qt's decoders; a byte that decodes to no one character is not taken. One where
// many bytes decode to nothing alone takes more than one byte a character: not read.
int XMLCALL onUnknownEncoding(void *, const XML_Char *name, XML_Encoding *info)
{
    QStringDecoder probe(name, QStringConverter::Flag::Stateless);
    if (!probe.isValid())
        return XML_STATUS_ERROR;
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
        const char byte = static_cast<char>(b);
        const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
        const bool one = decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter &&
                         !decoder.hasError();
        info->map[b] = one ? decoded.at(0).unicode() : -1;
        if ((b < 0x80 && info->map[b] != b) || (!one && ++undefined > 16))
            return XML_STATUS_ERROR;
    }
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

} // namespace

XmlStream::XmlStream(std::function<QByteArrayView()> more)
    : m_parser(XML_ParserCreateNS(nullptr, nameParts)), m_more(std::move(more))
{
    if (!m_parser)
        throw std::bad_alloc();
    XML_SetUserData(m_parser, this);
    XML_SetReturnNSTriplet(m_parser, XML_TRUE);
    XML_SetElementHandler(m_parser, onStart, onEnd);
    XML_SetCharacterDataHandler(m_parser, onText);
    XML_SetCommentHandler(m_parser, onComment);
    XML_SetProcessingInstructionHandler(m_parser, onInstruction);
    XML_SetDoctypeDeclHandler(m_parser, onDoctypeStart, onDoctypeEnd);
    XML_SetEntityDeclHandler(m_parser, onEntity);
    // With no handler for them, expat loads no external entity and no external DTD; a
    // reference it cannot resolve there is handed over as skipped.
    XML_SetSkippedEntityHandler(m_parser, onSkippedEntity);
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler(m_parser, onUnknownEncoding, nullptr);
}

XmlStream::~XmlStream()
{
    XML_ParserFree(m_parser);
}

XmlStream::Token XmlStream::readNext()
{
    while (m_next == m_batch.events.size()) {
        if (m_batch.failure)
            std::rethrow_exception(m_batch.failure);
        if (m_batch.last)
            return m_current.token; // the end, or the fault, again
        // The next piece's, into the room of the last.
        m_batch.events.clear();
        m_batch.attributes.clear();
        m_batch.bytes.clear();
        m_next = 0;
        fill(m_batch);
    }
    m_current = m_batch.events[m_next++];
    return m_current.token;
}

void XmlStream::fill(Batch &batch)
{
    m_filling = &batch;
    try {
        while (batch.events.empty() && !m_parsed) {
            XML_Status status;
            if (m_suspended) {
                m_suspended = false;
                status = XML_ResumeParser(m_parser);
            } else {
                const QByteArrayView piece = m_more();
                m_lastPiece = piece.isEmpty();
                status =
                    XML_Parse(m_parser, piece.data(), static_cast<int>(piece.size()), m_lastPiece);
            }
            if (status == XML_STATUS_SUSPENDED) {
                m_suspended = true;
            } else if (status == XML_STATUS_ERROR) {
                const XML_Error error = XML_GetErrorCode(m_parser);
                m_error = error == XML_ERROR_UNKNOWN_ENCODING
                              ? QStringLiteral("the document's encoding is none that the reader "
                                               "knows; it reads UTF-8, UTF-16, ISO-8859-1 and "
                                               "single-byte code pages")
                              : QString::fromUtf8(XML_ErrorString(error));
                m_errorLine = static_cast<qint64>(XML_GetCurrentLineNumber(m_parser));
                m_errorColumn = static_cast<qint64>(XML_GetCurrentColumnNumber(m_parser)) + 1;
                m_endedEarly = m_lastPiece;
                m_parsed = true;
                add(Invalid);
            } else if (m_lastPiece) {
                m_parsed = true;
                add(EndDocument);
            }
        }
    } catch (...) {
        batch.failure = std::current_exception();
        m_parsed = true;
    }
    batch.last = m_parsed;
    m_filling = nullptr;
}

QByteArray XmlStream::qualifiedName() const
{
    if (m_current.prefix.size == 0)
        return name().toByteArray();
    return slice(m_current.prefix).toByteArray() + ':' + name().toByteArray();
}

QByteArrayView XmlStream::attribute(QByteArrayView name) const
{
    for (qint32 i = 0; i < m_current.attributes; ++i) {
        const Attribute &attribute =
            m_batch.attributes[static_cast<size_t>(m_current.firstAttribute + i)];
        if (slice(attribute.name) == name)
            return slice(attribute.value);
    }
    return {};
}

bool XmlStream::isWhitespace() const
{
    for (const char c : text()) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

XmlStream::Range XmlStream::keep(const char *bytes, size_t size)
{
    std::string &kept = m_filling->bytes;
    const Range range{static_cast<qint32>(kept.size()), static_cast<qint32>(size)};
    kept.append(bytes, size);
    return range;
}

XmlStream::Event &XmlStream::add(Token token)
{
    Event &event = m_filling->events.emplace_back();
    event.token = token;
    event.end = XML_GetCurrentByteIndex(m_parser) + XML_GetCurrentByteCount(m_parser);
    return event;
}

void XmlStream::keepName(Event &event, const char *name)
{
    const size_t size = std::strlen(name);
    const Range all = keep(name, size);
    const auto *first = static_cast<const char *>(std::memchr(name, nameParts, size));
    if (!first) {
        event.name = all;
        return;
    }
    const auto uri = static_cast<qint32>(first - name);
    event.uri = {all.from, uri};
    const auto *second = static_cast<const char *>(
        std::memchr(first + 1, nameParts, size - static_cast<size_t>(uri) - 1));
    const auto local = static_cast<qint32>((second ? second : name + size) - (first + 1));
    event.name = {all.from + uri + 1, local};
    if (second)
        event.prefix = {all.from + uri + 2 + local, all.size - uri - 2 - local};
}

void XmlStream::onStart(void *self, const char *name, const char **attributes)
{
    auto *stream = static_cast<XmlStream *>(self);
    Batch &batch = *stream->m_filling;
    if (!batch.events.empty() && batch.events.back().token == Characters && stream->m_blank) {
        // Whitespace before a start tag stands between elements.
        batch.bytes.resize(static_cast<size_t>(batch.events.back().name.from));
        batch.events.pop_back();
    }
    Event &event = stream->add(StartElement);
    stream->keepName(event, name);
    event.firstAttribute = static_cast<qint32>(batch.attributes.size());
    for (; *attributes; attributes += 2) {
        Attribute &attribute = batch.attributes.emplace_back();
        if (!std::strchr(attributes[0], nameParts)) {
            attribute.name = stream->keep(attributes[0], std::strlen(attributes[0]));
        } else {
            // As written: prefix:local.
            Event parts;
            stream->keepName(parts, attributes[0]);
            const auto from = static_cast<qint32>(batch.bytes.size());
            batch.bytes.append(batch.bytes, static_cast<size_t>(parts.prefix.from),
                               static_cast<size_t>(parts.prefix.size));
            batch.bytes += ':';
            batch.bytes.append(batch.bytes, static_cast<size_t>(parts.name.from),
                               static_cast<size_t>(parts.name.size));
            attribute.name = {from, static_cast<qint32>(batch.bytes.size()) - from};
        }
        attribute.value = stream->keep(attributes[1], std::strlen(attributes[1]));
        ++event.attributes;
    }
}

void XmlStream::onEnd(void *self, const char *)
{
    static_cast<XmlStream *>(self)->add(EndElement); // its name is its start's
}

void XmlStream::onText(void *self, const char *text, int size)
{
    auto *stream = static_cast<XmlStream *>(self);
    Batch &batch = *stream->m_filling;
    const bool blank = std::all_of(
        text, text + size, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (!batch.events.empty()) {
        Event &last = batch.events.back();
        // Whitespace after an end tag stands between elements.
        if (blank && last.token == EndElement)
            return;
        // A run of text comes in pieces (a line, a reference): one token, as it stands.
        const qint64 begin = XML_GetCurrentByteIndex(stream->m_parser);
        if (last.token == Characters && last.end == begin &&
            last.name.from + last.name.size == static_cast<qint32>(batch.bytes.size())) {
            batch.bytes.append(text, static_cast<size_t>(size));
            last.name.size += size;
            last.end = begin + XML_GetCurrentByteCount(stream->m_parser);
            stream->m_blank = stream->m_blank && blank;
            return;
        }
    }
    Event &event = stream->add(Characters);
    event.name = stream->keep(text, static_cast<size_t>(size));
    stream->m_blank = blank;
}

void XmlStream::onComment(void *self, const char *)
{
    static_cast<XmlStream *>(self)->add(Comment);
}

void XmlStream::onInstruction(void *self, const char *, const char *)
{
    static_cast<XmlStream *>(self)->add(ProcessingInstruction);
}

void XmlStream::onDoctypeStart(void *self, const char *, const char *, const char *, int)
{
    static_cast<XmlStream *>(self)->m_entity.clear();
}

void XmlStream::onDoctypeEnd(void *self)
{
    auto *stream = static_cast<XmlStream *>(self);
    Event &event = stream->add(Doctype);
    event.name = stream->keep(stream->m_entity.data(), stream->m_entity.size());
    // Its entities are to be refused: parse nothing after it (where they would be expanded)
    // before the reader has seen it.
    if (!stream->m_entity.empty())
        XML_StopParser(stream->m_parser, XML_TRUE);
}

void XmlStream::onEntity(void *self, const char *name, int, const char *, int, const char *,
                         const char *, const char *, const char *)
{
    auto *stream = static_cast<XmlStream *>(self);
    if (stream->m_entity.empty())
        stream->m_entity = name;
}

void XmlStream::onSkippedEntity(void *self, const char *name, int parameter)
{
    if (parameter)
        return; // in the document type, where no declaration after it is taken either
    auto *stream = static_cast<XmlStream *>(self);
    stream->add(EntityReference).name = stream->keep(name, std::strlen(name));
}

} // namespace formats
