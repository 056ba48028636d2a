#pragma once

#include <QString>
#include <QStringList>

namespace formats {

// What the companion's process returns.
enum ExitCode
{
    exitSuccess = 0,
    exitDataError = 1, // the data cannot be processed
    exitUsageError = 2,
};

// A command line that does not make a command.
class UsageError
{
public:
    // `detail`: lines printed under the message as they are, such as an argument with a caret
    // under the place that does not read.
    explicit UsageError(QString message, QStringList detail = {})
        : m_message(std::move(message)), m_detail(std::move(detail))
    {}
    const QString &message() const { return m_message; }
    const QStringList &detail() const { return m_detail; }

private:
    QString m_message;
    QStringList m_detail;
};

// Data that cannot be processed: a file that does not open, read, parse or write.
class DataError
{
public:
    DataError(QString file, QString message, int exitCode = exitDataError)
        : m_file(std::move(file)), m_message(std::move(message)), m_exitCode(exitCode)
    {}
    // A line that says it all, such as "standard output is closed".
    explicit DataError(QString line) : m_message(std::move(line)) {}
    // The same failure for a command whose exit codes say other things.
    DataError(const DataError &other, int exitCode) : DataError(other) { m_exitCode = exitCode; }
    // The one line for standard error: the file, then what is wrong with it.
    QString line() const
    {
        return m_file.isEmpty() ? m_message : m_file + QLatin1String(": ") + m_message;
    }
    int exitCode() const { return m_exitCode; }

private:
    QString m_file;
    QString m_message;
    int m_exitCode = exitDataError;
};

} // namespace formats
