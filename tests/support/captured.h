/*
 * Points a stream's descriptor at a temporary file, and puts the saved descriptor back at the
 * first text() or on destruction, whichever comes first.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>

// Standard output or error, taken aside while a command runs in this process.
class Captured
{
public:
    explicit Captured(FILE *stream) : m_stream(stream), m_fd(::fileno(stream))
    {
        m_file.open();
        std::fflush(m_stream);
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~Captured() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        // Flushed before the descriptor goes back, or text still buffered would reach the real
        // stream and not the file.
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    FILE *m_stream;
    int m_fd;
    int m_saved = -1;
};
