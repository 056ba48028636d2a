// CSV, TSV and JSON imports on the ordered pipeline: a serial stage cuts the input where records
// end, parallel stages parse and encode each chunk into a catalogue's row bytes, and a serial
// stage hands them on in order. A chunk is parsed by the format's own reader, so the rows are
// those of one reading of the whole input; one that fails is read again where it stands in the
// input, so that its message names the same line, column and row.

#include "core/archive.h"
#include "core/codepage.h"
#include "core/pipeline.h"
#include "formats/failures.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"
#include "formats/recordends.h"

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <vector>

namespace formats {

namespace {

// The rows of one chunk laid out as a catalogue file holds them.
class LaidOutRows : public RowSink
{
public:
    explicit LaidOutRows(QByteArray &bytes) : m_device(&bytes)
    {
        bytes.resize(0); // keeps its room
        m_device.open(QIODevice::WriteOnly);
        m_archive.emplace(m_device, core::Archive::Mode::store, QString(), core::CodePage::ansi(),
                          core::Archive::fileBufferSize);
    }
    void append(const std::array<QByteArrayView, 8> &texts) override
    {
        for (const QByteArrayView text : texts)
            m_archive->writeText(text);
        ++m_count;
    }
    // The rows laid out.
    qint64 finish()
    {
        m_archive->Close();
        return m_count;
    }

private:
    QBuffer m_device;
    std::optional<core::Archive> m_archive;
    qint64 m_count = 0;
};

// Where a chunk begins in the input.
struct Start
{
    qint64 offset = 0;
    ImportInput::Place place;
    qint64 rowsBefore = 0;
};

struct Chunk
{
    QByteArray bytes;
    JsonPart::From from = JsonPart::From::start;
    bool more = true;    // the document goes on after it
    bool faulty = false; // it ends past a place where the input is not well formed
    // What parsing it gave.
    QByteArray rows;
    qint64 count = 0;
    qsizetype replaced = 0;
    ImportInput::Place end; // the place after it, counted from its start
    bool failed = false;
    // A record that outgrew the chunks: read on the writing's turn straight into the sink, so
    // that it is not held laid out a second time.
    bool alone = false;
};

// Counts the rows it hands on.
class CountingSink : public RowSink
{
public:
    explicit CountingSink(RowSink &rows) : m_rows(rows) {}
    void append(const std::array<QByteArrayView, 8> &texts) override
    {
        m_rows.append(texts);
        ++m_count;
    }
    qint64 count() const { return m_count; }

private:
    RowSink &m_rows;
    qint64 m_count = 0;
};

// One format's reader, over the front of the input and then over each chunk.
class ChunkParser
{
public:
    ChunkParser(const ImportOptions &options, const core::CodePage &codePage, const QString &name)
        : m_options(options), m_codePage(codePage), m_name(name),
          m_json(options.format == QLatin1String("json"))
    {
        m_dialect.tsv = options.format == QLatin1String("tsv");
        m_dialect.delimiter = m_dialect.tsv ? '\t' : options.delimiter;
        m_dialect.spreadsheet = options.spreadsheet;
        m_dialect.fields = &options.fields;
    }

    // Reads what comes before the first record: a byte order mark, a header line.
    void readFront(ImportInput &input)
    {
        if (m_json) {
            input.fill();
            input.skipByteOrderMark();
        } else {
            TextEncoder encoder = makeEncoder();
            m_header = readDelimitedHeader(input, m_dialect, encoder);
        }
        m_endKnown = input.atEnd();
    }
    RecordEnds::Form form() const
    {
        return m_json          ? RecordEnds::Form::json
               : m_dialect.tsv ? RecordEnds::Form::tsv
                               : RecordEnds::Form::csv;
    }
    char separator() const { return m_header.separator; }

    // Hands the chunk's rows to `rows`, read as if from `start`, and sets its place at the end
    // and the characters replaced.
    void parse(Chunk &chunk, const Start &start, RowSink &rows) const
    {
        // One reading learns where its input ends only as it reads on, unless the front held
        // all of it.
        ImportInput input(chunk.bytes, m_name, start.offset, start.place, m_endKnown);
        TextEncoder encoder = makeEncoder();
        if (m_json) {
            readJson(input, m_options.fields, encoder, rows,
                     {chunk.from, start.rowsBefore, chunk.more});
        } else {
            readDelimitedRows(input, m_dialect, m_header, start.rowsBefore, encoder, rows);
        }
        chunk.end = input.place();
        chunk.replaced = encoder.replaced();
    }

private:
    TextEncoder makeEncoder() const
    {
        return TextEncoder(m_json ? QByteArrayLiteral("utf-8") : m_options.encoding, m_codePage);
    }

    const ImportOptions &m_options;
    const core::CodePage &m_codePage;
    const QString &m_name;
    const bool m_json;
    DelimitedDialect m_dialect;
    DelimitedHeader m_header;
    bool m_endKnown = false; // the input's end was read with its front
};

// The place after `bytes` that lie at `from`, given the place after them counted from the
// start of their own (line 1, column 1). A chunk never begins with the line feed of a carriage
// return before it.
ImportInput::Place placeAfter(const ImportInput::Place &from, const ImportInput::Place &own)
{
    ImportInput::Place place = own;
    if (own.line == 1)
        place.column = from.column + own.column - 1;
    place.line = from.line + own.line - 1;
    return place;
}

// Cuts the input into chunks that end where a record ends.
class ChunkCutter
{
public:
    ChunkCutter(ImportInput &input, RecordEnds::Form form, char separator, qsizetype chunkBytes)
        : m_input(input), m_ends(form, separator),
          m_want(std::max<qsizetype>(1, chunkBytes - chunkBytes / 16))
    {
        m_input.setPieceSize(chunkBytes);
    }

    // The next chunk; false when the input has been cut to its end.
    bool cut(Chunk &chunk)
    {
        if (m_done)
            return false;
        // Bytes past a fault, enough for the reader to say what the fault is, and more than
        // the JSON reader holds back for the next piece.
        constexpr qsizetype pastFault = 256;
        qsizetype at = -1;
        bool toTheEnd = false;
        for (;;) {
            const QByteArrayView bytes = m_input.available();
            const bool atEnd = m_input.atEnd();
            toTheEnd = atEnd;
            if (bytes.size() >= m_want || atEnd) {
                at = m_ends.find(bytes, m_want);
                if (at >= 0)
                    break;
                const qsizetype fault = m_ends.faultAt();
                if (fault >= 0 && (bytes.size() >= fault + pastFault || atEnd)) {
                    // In the first chunk, what one reading would have parsed at once: a JSON
                    // document that is no list is described by its first piece.
                    at = m_first ? bytes.size() : std::min(bytes.size(), fault + pastFault);
                    m_done = true;
                    break;
                }
                if (atEnd) {
                    at = bytes.size();
                    m_done = true;
                    break;
                }
            }
            m_input.fill();
        }
        chunk.faulty = m_ends.faultAt() >= 0;
        chunk.from = m_ends.jsonFrom();
        chunk.more = !toTheEnd || at < m_input.available().size();
        m_input.takeFront(at, chunk.bytes);
        m_ends.cutAt(at);
        m_first = false;
        return true;
    }

private:
    ImportInput &m_input;
    RecordEnds m_ends;
    const qsizetype m_want;
    bool m_done = false;
    bool m_first = true;
};

} // namespace

qsizetype readInChunks(ImportInput &input, const ImportOptions &options,
                       const core::CodePage &codePage, RowSink &rows)
{
    ChunkParser parser(options, codePage, input.name());
    parser.readFront(input);
    ChunkCutter cutter(input, parser.form(), parser.separator(), options.chunkBytes);
    Start next{input.offset(), input.place(), 0};
    qsizetype replaced = 0;
    // Once a chunk fails, nothing after it is needed.
    std::atomic<bool> stop = false;
    const std::size_t threads = core::threadCount();
    std::vector<Chunk> chunks(threads + 4);
    core::runPipeline(
        std::span(chunks), threads, [&](Chunk &chunk) { return !stop.load() && cutter.cut(chunk); },
        core::Parallel{[&](Chunk &chunk) {
            chunk.failed = false;
            chunk.alone = chunk.bytes.size() > 4 * options.chunkBytes;
            if (chunk.alone || chunk.faulty)
                return;
            try {
                LaidOutRows laidOut(chunk.rows);
                parser.parse(chunk, Start{}, laidOut);
                chunk.count = laidOut.finish();
            } catch (const DataError &) {
                chunk.failed = true;
                stop = true;
            }
        }},
        core::Serial{[&](Chunk &chunk) {
            if (chunk.failed || chunk.faulty || chunk.alone) {
                // Read where it stands in the input: a fault then has its own message, after
                // the rows before it.
                CountingSink counting(rows);
                parser.parse(chunk, next, counting);
                // The reading stopped after it: one that reads after all would cut the rows short.
                if (chunk.failed || chunk.faulty)
                    throw std::logic_error("a chunk that failed read without a fault");
                next = {next.offset + chunk.bytes.size(), chunk.end,
                        next.rowsBefore + counting.count()};
            } else {
                rows.appendLaidOut(chunk.rows, chunk.count);
                next = {next.offset + chunk.bytes.size(), placeAfter(next.place, chunk.end),
                        next.rowsBefore + chunk.count};
            }
            replaced += chunk.replaced;
        }});
    return replaced;
}

} // namespace formats
