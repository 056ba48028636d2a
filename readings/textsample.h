#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cstring>

namespace readings {

// The first bytes of a text, and its whole length.
struct Excerpt
{
    QByteArrayView head;
    qint64 size = 0;
    bool isWhole() const { return head.size() == size; }
};

// Where a short text's zero byte is when it is not yet known: the checks that need it look
// for it in the text's head.
constexpr qint64 zeroInHead = -2;

// A text as it streams past: its first bytes, its length, where its first zero byte is and,
// when asked for, a digest of the bytes before that zero byte. Short texts, nearly all of them,
// are only copied; the rest is worked out when they are looked at.
class TextSample
{
public:
    static constexpr qsizetype headSize = 64;

    explicit TextSample(bool digest) : m_digest(digest) {}

    void begin()
    {
        m_size = 0;
        m_zero = -1;
        m_long = false;
        m_hashed = 0;
    }
    void add(QByteArrayView piece)
    {
        const qint64 before = m_size;
        m_size += piece.size();
        if (before < headSize && !piece.isEmpty())
            std::memcpy(m_head.data() + before, piece.data(),
                        static_cast<size_t>(std::min<qint64>(headSize - before, piece.size())));
        if (m_size <= headSize)
            return;
        if (!m_long) {
            m_long = true;
            if (m_digest)
                m_hash.reset();
            follow(QByteArrayView(m_head.data(), before));
        }
        follow(piece);
    }

    Excerpt whole() const
    {
        return {QByteArrayView(m_head.data(), std::min<qint64>(m_size, headSize)), m_size};
    }
    bool isLong() const { return m_size > headSize; }
    // Where the first zero byte is, or -1.
    qint64 firstZero() const
    {
        if (m_long)
            return m_zero;
        const void *zero =
            m_size == 0 ? nullptr : std::memchr(m_head.data(), 0, static_cast<size_t>(m_size));
        return zero ? static_cast<const char *>(zero) - m_head.data() : -1;
    }
    // A key for the bytes before the first zero byte once they outgrow the head.
    // Longer than any head, so that it never equals a short text.
    QByteArray digestKey() const
    {
        QByteArray key = m_hash.result() + ':' + QByteArray::number(m_hashed);
        return key.leftJustified(headSize + 1, ':');
    }

private:
    // Finds the zero byte of a long text and digests what comes before it.
    void follow(QByteArrayView bytes)
    {
        if (m_zero >= 0 || bytes.isEmpty())
            return;
        const void *zero = std::memchr(bytes.data(), 0, static_cast<size_t>(bytes.size()));
        const qsizetype kept = zero ? static_cast<const char *>(zero) - bytes.data() : bytes.size();
        if (m_digest)
            m_hash.addData(bytes.first(kept));
        if (zero)
            m_zero = m_hashed + kept;
        m_hashed += kept;
    }

    bool m_digest;
    std::array<char, headSize> m_head{};
    qint64 m_size = 0;
    qint64 m_zero = -1;
    bool m_long = false;
    qint64 m_hashed = 0; // bytes of a long text followed, up to its zero byte
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

} // namespace readings
