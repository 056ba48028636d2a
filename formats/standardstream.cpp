/*
 * Gives standard input and output blocking behaviour as a QIODevice, even when the descriptor
 * itself is non-blocking. Reads and writes repeat after a signal, and wait in poll() when the
 * descriptor is not ready. An error that cannot be waited out ends in fail(), which sets the
 * object's flags and message. The byte count and failure flag of standard output are shared by the
 * whole process.
 */
#include "formats/standardstream.h"

#include "core/closedstreams.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace formats {

namespace {

// Relaxed order is enough for both: no other data is published through them.
std::atomic<qint64> writtenToOutput{0};
std::atomic<bool> outputHasFailed{false};

// Waits until `fd` takes or gives bytes; false when waiting fails.
bool waitFor(int fd, short events)
{
    pollfd wanted{fd, events, 0};
    // No timeout. A hang-up or error on `fd` also ends the wait, and the caller's repeated call
    // then meets it.
    while (::poll(&wanted, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

StandardStream::StandardStream(Which which)
    : m_fd(which == Which::input ? STDIN_FILENO : STDOUT_FILENO)
{
    // Unbuffered, so that bytes are counted, and errors seen, at the write that caused them.
    open((which == Which::input ? QIODevice::ReadOnly : QIODevice::WriteOnly) |
         QIODevice::Unbuffered);
}

QString StandardStream::name() const
{
    return m_fd == STDIN_FILENO ? QStringLiteral("standard input")
                                : QStringLiteral("standard output");
}

bool StandardStream::isTerminal() const
{
    return !core::wasClosed(m_fd) && ::isatty(m_fd) == 1;
}

qint64 StandardStream::fail(int error)
{
    m_failed = true;
    if (m_fd == STDOUT_FILENO)
        outputHasFailed.store(true, std::memory_order_relaxed);
    switch (error) {
    case EBADF:
        m_gone = true;
        setErrorString(name() + QStringLiteral(" is closed"));
        break;
    case EPIPE:
        m_gone = true;
        setErrorString(name() + QStringLiteral(" is a pipe that nothing reads any more"));
        break;
    default:
        setErrorString(QString::fromLocal8Bit(std::strerror(error)));
    }
    // Building the message may have changed errno.
    errno = error;
    return -1;
}

qint64 StandardStream::readData(char *data, qint64 maxSize)
{
    if (core::wasClosed(m_fd))
        return fail(EBADF);
    for (;;) {
        const ssize_t got = ::read(m_fd, data, static_cast<size_t>(maxSize));
        // Zero, the end of the input, is no failure.
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLIN))
            continue;
        // After a failed wait this is poll()'s errno, not read()'s.
        return fail(errno);
    }
}

qint64 StandardStream::writeData(const char *data, qint64 size)
{
    if (core::wasClosed(m_fd))
        return fail(EBADF);
    qint64 written = 0;
    while (written < size) {
        const ssize_t put = ::write(m_fd, data + written, static_cast<size_t>(size - written));
        if (put >= 0) {
            written += put;
            // Counted per partial write: if 4 of 10 bytes go out before an error, the call returns
            // -1 but the count has grown by 4.
            if (m_fd == STDOUT_FILENO)
                writtenToOutput.fetch_add(put, std::memory_order_relaxed);
            continue;
        }
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(m_fd, POLLOUT))
            continue;
        return fail(errno);
    }
    return written;
}

qint64 StandardStream::outputWritten()
{
    return writtenToOutput.load(std::memory_order_relaxed);
}

bool StandardStream::outputFailed()
{
    return outputHasFailed.load(std::memory_order_relaxed);
}

} // namespace formats
