#pragma once

#include "readings/cataloguescanner.h"
#include "readings/entrychecks.h"
#include "readings/textsample.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace readings {

// Entries read before their batch is checked, while the batches before are; a few thousand a
// thread, so that handing a batch on costs little beside the checks. The buffers a batch's rows
// lie in are held until it is reported: smaller batches touch less memory.
constexpr size_t batchEntries = 16384;
// A batch is handed on early once it holds this much of the buffers: where long texts come
// between whole rows, each of their buffers would be held.
constexpr qint64 batchBufferBytes = 4 * 1024 * 1024;
// The entries a batch's checks take at a time, on a thread each.
constexpr size_t partEntries = 4096;

// The checked columns, in the order read and checked.
enum CheckedText
{
    idText,
    countryText,
    dateText,
    checkedTexts
};

// Entries as read, waiting to be checked: what the checks need of their texts, and then what
// they found.
class alignas(128) CheckBatch
{
public:
    // A text of a copied entry: its first bytes and, for a long ID, the key of its digest right
    // after them, where they lie in the batch's bytes.
    // A short text's zero byte is looked for in its head, and only when a check needs it
    // (zeroInHead).
    struct Text
    {
        quint32 at = 0;
        quint32 keySize = 0;
        qint64 size = 0;
        qint64 zero = -1;
    };
    // An entry that did not lie whole in the archive's buffer, its checked texts copied.
    struct Entry
    {
        std::array<Text, checkedTexts> texts;
        int read = 0;   // the texts read whole: fewer in an entry where the file stops
        size_t row = 0; // its place in the batch
    };

    // What the checks found of an entry: where in its part's findings a repeat's goes, and
    // what the repeat check needs, then finds.
    struct Checked
    {
        size_t repeatAt = 0;
        Excerpt id;
        qint64 value = -1; // the entry number, then the number looked up in `table`
        int table = -1;    // the entry numbers (0) or a form of their own (1 on), or none
        int range = 0;     // the range of numbers `value` lies in
        qint64 first = -1; // the first entry that held an ID looked up here, not by number
        QByteArray key;    // a long ID's digest key
    };
    // A look-up of a number in its range.
    struct Lookup
    {
        quint32 number;
        qint32 table;
        qint32 entry; // in the batch; then the first entry that held the number
    };

    qint64 first = 0; // the first entry's, from 0
    // Where each entry starts in the archive's buffers, or null for one copied, in `copied`.
    // The reading thread only finds the entries; the checks take their texts.
    std::vector<const char *> rows;
    std::vector<Entry> copied;
    std::vector<Checked> checked;             // kept from batch to batch, as its room is
    std::vector<std::vector<Lookup>> byRange; // those of the entries with a number, by its range
    // The archive's buffers set aside while the batch was read: they hold its rows, or those of
    // the batches before, and are given back once it is reported.
    std::vector<std::unique_ptr<char[]>> buffers;
    // The findings of its entries, laid out by the checks part by part; kept from batch to
    // batch, as the room of their lines is.
    std::vector<CheckReport> reports;

    CheckBatch() : m_bytes(std::make_unique_for_overwrite<char[]>(capacity))
    {
        rows.reserve(batchEntries);
    }

    size_t size() const { return rows.size(); }
    // The next entry, to be copied text by text.
    Entry &copyNext()
    {
        Entry &entry = copied.emplace_back();
        entry.row = rows.size();
        rows.push_back(nullptr);
        return entry;
    }
    void clear()
    {
        rows.clear();
        copied.clear();
        buffers.clear();
        m_used = 0;
    }
    // Reads the entry's next checked text, keeping what the checks need of it: its first bytes
    // where they are copied straight from the archive's; a long text streams through `sample`.
    void read(CatalogueScanner &scanner, int column, Entry &entry, TextSample &sample)
    {
        Text &text = entry.texts[static_cast<size_t>(entry.read)];
        text.at = static_cast<quint32>(m_used);
        text.size = 0;
        text.keySize = 0;
        scanner.readInPieces(column, [&](QByteArrayView piece) {
            if (text.size + piece.size() <= TextSample::headSize) {
                copy(piece);
            } else {
                if (text.size <= TextSample::headSize) {
                    sample.begin();
                    sample.add(QByteArrayView(m_bytes.get() + text.at, text.size));
                }
                sample.add(piece);
            }
            text.size += piece.size();
        });
        if (text.size <= TextSample::headSize) {
            text.zero = zeroInHead; // looked for by the checks that need it
            ++entry.read;
        } else {
            m_used = text.at;
            keepLong(entry, text, sample);
        }
    }
    Excerpt whole(const Text &text) const
    {
        return {QByteArrayView(m_bytes.get() + text.at, std::min(text.size, TextSample::headSize)),
                text.size};
    }
    QByteArrayView key(const Text &text) const
    {
        return QByteArrayView(m_bytes.get() + text.at + TextSample::headSize, text.keySize);
    }

private:
    // Every text's head, and a key for each long ID; set aside, touched only where written.
    static constexpr size_t keySize = TextSample::headSize + 32;
    static constexpr size_t capacity =
        batchEntries * (checkedTexts * TextSample::headSize + keySize);

    void keepLong(Entry &entry, Text &text, const TextSample &sample)
    {
        copy(sample.whole().head);
        text.zero = sample.firstZero();
        if (&text == &entry.texts[idText]) {
            const QByteArray key = sample.digestKey();
            copy(key);
            text.keySize = static_cast<quint32>(key.size());
        }
        ++entry.read;
    }
    void copy(QByteArrayView bytes)
    {
        if (!bytes.isEmpty())
            std::memcpy(m_bytes.get() + m_used, bytes.data(), static_cast<size_t>(bytes.size()));
        m_used += static_cast<size_t>(bytes.size());
    }

    std::unique_ptr<char[]> m_bytes;
    size_t m_used = 0;
};

// Reads a catalogue's entries into batches, one after the other: most entries lie whole in
// the archive's buffers and are only noted where they start; the others have their checked
// texts copied. A batch takes the buffers the archive set aside while it was read, and gives
// back those of the batch read before into the same place, which is reported by then.
// A failure of the reading is kept: the batch it stopped is handed on, what it holds is
// checked and reported, and the failure is raised after.
class CheckBatchReader
{
public:
    explicit CheckBatchReader(CatalogueScanner &scanner);

    // Fills `batch` with the next entries; false when there are none.
    bool operator()(CheckBatch &batch);
    // Raises the failure that stopped the reading, if one did.
    void raiseFailure() const;

private:
    // Reads on into the batch until it is full or holds enough buffers; false at the end.
    bool readEntries(CheckBatch &batch);

    CatalogueScanner &m_scanner;
    core::Archive &m_archive;
    TextSample m_id{true};
    TextSample m_sample{false};
    bool m_over = false;
    std::exception_ptr m_failure;
};

} // namespace readings
