#pragma once

// A device that fails as a full disk or a broken one does.

#include <QIODevice>

#include <algorithm>
#include <cerrno>

// Passes writes on to `inner` (or swallows them, without one) until `failAt` bytes have gone
// through. Then it fails: with `error` in errno, or, when `error` is 0, as a short write of what
// still fitted. It reads nothing.
class FaultDevice : public QIODevice
{
public:
    FaultDevice(QIODevice *inner, qint64 failAt, int error)
        : m_inner(inner), m_failAt(failAt), m_error(error)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 room = std::max<qint64>(m_failAt - m_written, 0);
        const qint64 fits = std::min(length, room);
        const qint64 passed = m_inner ? m_inner->write(data, fits) : fits;
        if (passed < 0)
            return -1;
        m_written += passed;
        if (passed == length || m_error == 0)
            return passed;
        errno = m_error;
        return -1;
    }

private:
    QIODevice *m_inner;
    qint64 m_failAt;
    int m_error;
    qint64 m_written = 0;
};
