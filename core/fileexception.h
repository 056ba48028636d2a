#pragma once

#include <QString>

#include <exception>

namespace core {

// A failure of the file system while a file is opened, read or written. The cause picks the
// message the user sees; the path fills it in.
class FileException : public std::exception
{
public:
    enum class Cause
    {
        none,
        generic,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    FileException(Cause cause, QString path, int osError = 0)
        : m_cause(cause), m_path(std::move(path)), m_osError(osError)
    {}

    // The cause for an errno value; the one table that maps the system's errors.
    static Cause causeFromErrno(int error);
    static FileException fromErrno(int error, const QString &path)
    {
        return FileException(causeFromErrno(error), path, error);
    }

    Cause cause() const { return m_cause; }
    const QString &path() const { return m_path; }
    int osError() const { return m_osError; }
    const char *what() const noexcept override { return "file failure"; }

private:
    Cause m_cause;
    QString m_path;
    int m_osError;
};

} // namespace core
