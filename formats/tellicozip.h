#pragma once

#include "formats/failures.h"

#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

namespace formats {

// The member of a Tellico zip file that holds its collection, read as a stream: inflated piece by
// piece as it is read, and refused once it grows beyond what a member of its compressed size
// could honestly hold (a zip bomb), so that memory stays small whatever the archive claims.
class ZipMember : public QIODevice
{
public:
    // `archive` is a seekable device holding the zip file; `shownName` names it in messages.
    // Raises DataError when it is not a zip file, is damaged, or lacks `member`.
    ZipMember(QIODevice &archive, const QString &shownName, const char *member);
    ~ZipMember() override;

    bool isSequential() const override { return true; }
    // What went wrong in a read, which the reader of this device sees as the end of the data.
    const std::optional<DataError> &failure() const { return m_failure; }
    // Whether the member has been read to its end, where libzip checks the checksum, and held
    // the bytes its directory declares: only then does what was read count.
    bool complete() const { return m_atEnd && !m_failure; }
    // Reads what is left, to its end; the failure, if any, is kept as above.
    void readToEnd();

    // A member expands to at most this many times its compressed size, beyond a first allowance.
    static constexpr qint64 ratioCap = 100;
    static constexpr qint64 freeBytes = 16 * 1024 * 1024;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Handles;
    std::unique_ptr<Handles> m_zip;
    QString m_name;
    qint64 m_cap = 0;
    qint64 m_read = 0;
    qint64 m_declared = 0;
    bool m_atEnd = false;
    std::optional<DataError> m_failure;
};

// Whether `head`, a file's first bytes, begin a zip file.
inline bool isZip(QByteArrayView head)
{
    return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06");
}

} // namespace formats
