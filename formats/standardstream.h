#pragma once

#include <QIODevice>
#include <QString>

namespace formats {

// Standard input or standard output as a device. It waits when the stream cannot take or give
// bytes at once (a non-blocking pipe or terminal), and a stream that is closed or whose reader
// has gone says so in its own words: then errorString() is the whole line to show. One the
// process was started without is closed (see core/closedstreams.h).
class StandardStream : public QIODevice
{
public:
    enum class Which
    {
        input,
        output
    };

    explicit StandardStream(Which which);

    // "standard input" or "standard output".
    QString name() const;
    bool isTerminal() const;
    // Closed or broken, with errorString() the line that says so.
    bool isGone() const { return m_gone; }
    // A read or write failed, closed or broken or otherwise.
    bool hasFailed() const { return m_failed; }
    // The bytes this process has written to standard output so far, so that a failure can tell
    // "nothing written" from "written in part".
    static qint64 outputWritten();
    // Whether a write to standard output has failed in this process.
    static bool outputFailed();
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    // Sets the error for errno value `error` and returns -1.
    qint64 fail(int error);

    int m_fd;
    bool m_gone = false;
    bool m_failed = false;
};

} // namespace formats
