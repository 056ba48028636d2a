#include "readings/readablerows.h"

#include "core/archive.h"
#include "core/codepage.h"
#include "core/fileexception.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"

#include <QIODevice>

#include <algorithm>
#include <span>
#include <vector>

namespace readings {

namespace {

// Where the archive reads next in the input; -1 on a stream, which has no places.
qint64 placeOf(CatalogueInput &input, const core::Archive &archive)
{
    const qint64 left = archive.bytesLeft();
    return input.isStream() || left < 0 ? -1 : input.device().size() - left;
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

void ReadableRows::eachRow(const std::function<void(const formats::RowTexts &)> &row) const
{
    if (!m_countRead)
        return;
    RowReader reader(m_input);
    formats::RowTexts texts;
    std::vector<const char *> starts;
    for (qint64 done = 0; done < m_whole;) {
        starts.clear();
        const qsizetype taken = reader.takeWholeRows(m_whole - done, starts);
        for (const char *start : starts) {
            core::Archive::textsAt(start, texts);
            cutAtZeroBytes(texts, RowReader::everyColumn);
            row(texts);
        }
        done += taken;
        if (taken == 0 && done < m_whole) {
            reader.next(texts);
            row(texts);
            ++done;
        }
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
        cutAtZeroBytes(texts, RowReader::everyColumn);
        row(texts);
    }
    // Written to while it was read: what was read may be of neither version.
    if (!m_input.unchangedSinceOpened())
        raiseChanged(m_input);
}

} // namespace readings
