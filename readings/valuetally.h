#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace readings {

// The hash a value is looked up by: a multiplication or two for a short value, where boost's
// hash takes four bytes a step. The table mixes it further.
inline std::size_t hashOf(std::string_view text)
{
    const auto mix = [](quint64 h, quint64 a, quint64 b) {
        h = (h ^ a) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ b) * 0xC2B2AE3D27D4EB4Full;
        return h ^ (h >> 32);
    };
    const auto load8 = [](const char *at) {
        quint64 word;
        std::memcpy(&word, at, 8);
        return word;
    };
    const auto load4 = [](const char *at) {
        quint32 word;
        std::memcpy(&word, at, 4);
        return quint64(word);
    };
    const char *p = text.data();
    std::size_t n = text.size();
    const quint64 h = n;
    if (n >= 8 && n <= 16)
        return mix(h, load8(p), load8(p + n - 8));
    if (n >= 4 && n < 8)
        return mix(h, load4(p), load4(p + n - 4));
    if (n < 4) {
        const auto byte = [&](std::size_t i) { return quint64(static_cast<unsigned char>(p[i])); };
        return mix(h, n == 0 ? 0 : byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16, 0);
    }
    quint64 folded = h;
    for (; n > 16; p += 16, n -= 16)
        folded = mix(folded, load8(p), load8(p + 8));
    // The last 16 bytes, some of them hashed already.
    return mix(folded, load8(p + n - 16), load8(p + n - 8));
}

// How often each value of one field stands; empty texts and "----" count as one value, none.
class Tally
{
public:
    // One more `text`, whose hashOf() is `hash`, seen in row `row`, which comes after every row
    // seen before; "----" is already none.
    void add(QByteArrayView text, std::size_t hash, qint64 row)
    {
        const Hashed key{{text.data(), static_cast<std::size_t>(text.size())}, hash};
        const auto at = m_counts.find(key);
        if (at != m_counts.end())
            ++at->second.count;
        else
            m_counts.emplace(std::string(key.text), Counts{1, row});
    }

    // The values seen: see(text, count, first row) for each, in no order.
    std::size_t size() const { return m_counts.size(); }
    template <typename See> void eachValue(const See &see) const
    {
        for (const auto &[text, counts] : m_counts)
            see(QByteArrayView(text.data(), qsizetype(text.size())), counts.count, counts.first);
    }

private:
    struct Counts
    {
        qint64 count = 0;
        qint64 first = 0;
    };
    // A value looked up by its bytes and the hash its counting took already, without making a
    // string of it. A short value is held in its string, beside its count: a look-up reads no
    // other place.
    struct Hashed
    {
        std::string_view text;
        std::size_t hash;
    };
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return hashOf(text); }
        std::size_t operator()(const Hashed &value) const { return value.hash; }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
        bool operator()(const Hashed &a, std::string_view b) const { return a.text == b; }
        bool operator()(std::string_view a, const Hashed &b) const { return a == b.text; }
    };

    boost::unordered_flat_map<std::string, Counts, Hash, Equal> m_counts;
};

} // namespace readings
