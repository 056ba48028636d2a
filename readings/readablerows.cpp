#include "readings/readablerows.h"

#include "core/archive.h"
#include "core/codepage.h"
#include "core/fileexception.h"
#include "formats/failures.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"

#include <QIODevice>

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

namespace readings {

namespace {

// Rows are read again in larger steps, fewer of them crossing a step's end.
constexpr qsizetype secondReadingBuffer = 1024 * 1024;

// Where the archive reads next in the input; -1 on a stream, which has no places.
qint64 placeOf(CatalogueInput &input, const core::Archive &archive)
{
    const qint64 left = archive.bytesLeft();
    return input.isStream() || left < 0 ? -1 : input.device().size() - left;
}

// The zero bytes in [begin, end), eight at a time: a word's zero bytes are those whose high bit
// stays clear after adding 0x7F to their low bits and or-ing in the byte.
qint64 zeroBytes(const char *begin, const char *end)
{
    constexpr quint64 low = 0x7F7F7F7F7F7F7F7FULL;
    qint64 zeros = 0;
    for (; end - begin >= 8; begin += 8) {
        quint64 word = 0;
        std::memcpy(&word, begin, 8);
        zeros += std::popcount(~(((word & low) + low) | word | low));
    }
    for (; begin < end; ++begin)
        zeros += *begin == 0;
    return zeros;
}

// The rows taken whole at `starts`, one after another, lie in the writer's form, as they are to
// be written, unless a text holds a zero byte, where its cell ends. `end` becomes where the
// last of them ends.
bool holdZeroByte(const std::vector<const char *> &starts, const char *&end)
{
    // Every zero byte that is not the length of an empty text lies in a text.
    qint64 emptyTexts = 0;
    const char *at = starts.front();
    for (size_t row = 0; row < starts.size(); ++row) {
        for (int c = 0; c < core::columnCount; ++c) {
            const auto length = static_cast<unsigned char>(*at);
            emptyTexts += length == 0;
            at += 1 + length;
        }
    }
    end = at;
    return zeroBytes(starts.front(), end) != emptyTexts;
}

[[noreturn]] void raiseChanged(const CatalogueInput &input)
{
    throw formats::DataError(input.shownName(), QStringLiteral("Unexpected file format."));
}

} // namespace

ReadableRows::ReadableRows(CatalogueInput &input) : m_input(input)
{
    if (input.isEmptyFile()) {
        m_length = 0;
        return; // the program opens an empty file without reading it
    }
    bool endOfFile = false;
    {
        core::Archive archive(input.device(), core::Archive::Mode::load, input.shownName(),
                              core::CodePage::ansi(), readBufferSize);
        std::vector<const char *> starts;
        formats::RowTexts texts;
        try {
            m_count = archive.readInt32();
            m_countRead = true;
            while (m_whole < m_count) {
                // The entries that lie whole in the buffer are passed over at once.
                starts.clear();
                archive.takeWholeRows(core::columnCount, m_count - m_whole, starts);
                if (!starts.empty()) {
                    m_whole += qint64(starts.size());
                    continue;
                }
                m_cutOffset = placeOf(input, archive);
                qsizetype read = 0;
                try {
                    archive.readTextViews(texts, read);
                } catch (...) {
                    m_cutColumn = static_cast<int>(read);
                    throw;
                }
                ++m_whole;
            }
            m_cutOffset = -1;
            // A file's bytes after the last entry are never read; a stream shows no end.
            if (input.isStream())
                m_bytesAfter = archive.atEnd() ? 0 : -1;
            else
                m_bytesAfter = std::max<qint64>(archive.bytesLeft(), 0);
        } catch (const core::ArchiveException &e) {
            endOfFile = e.cause() == core::ArchiveException::Cause::endOfFile;
            m_stop = input.shownName() + QLatin1String(": ") +
                     readings::stopMessage(m_countRead, m_count, m_whole, m_cutColumn, e);
        } catch (const core::FileException &e) {
            try {
                input.raiseReadError(e.osError());
            } catch (const formats::DataError &failure) {
                m_stop = failure.line();
            }
        }
    }
    input.rewind();
    // A stream that ended early was kept whole.
    if (!input.isStream() || (stopped() && endOfFile))
        m_length = input.device().size();
}

void ReadableRows::writeRows(core::Archive &out) const
{
    if (!m_countRead)
        return;
    RowReader reader(m_input, secondReadingBuffer);
    formats::RowTexts texts;
    const auto writeTexts = [&] {
        cutAtZeroBytes(texts, RowReader::everyColumn);
        for (const QByteArrayView text : texts)
            out.writeText(text);
    };
    std::vector<const char *> starts;
    for (qint64 done = 0; done < m_whole;) {
        starts.clear();
        const qsizetype taken = reader.takeWholeRows(m_whole - done, starts);
        if (taken > 0) {
            const char *end = nullptr;
            if (holdZeroByte(starts, end)) {
                for (const char *start : starts) {
                    core::Archive::textsAt(start, texts);
                    writeTexts();
                }
            } else {
                out.writeRaw(QByteArrayView(starts.front(), end));
            }
            done += taken;
            continue;
        }
        reader.next(texts);
        writeTexts();
        ++done;
    }
    if (stopped()) {
        // The entry cut across, with the texts that lay whole before the stop.
        texts = {};
        qsizetype read = 0;
        try {
            reader.archive().readTextViews(std::span(texts).first(size_t(m_cutColumn)), read);
        } catch (const core::ArchiveException &) {
            raiseChanged(m_input);
        } catch (const core::FileException &e) {
            m_input.raiseReadError(e.osError());
        }
        writeTexts();
    }
    // Written to while it was read: what was read may be of neither version.
    if (!m_input.unchangedSinceOpened())
        raiseChanged(m_input);
}

} // namespace readings
