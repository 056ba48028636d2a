#pragma once

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace readings {

// A PCRE2 pattern on UTF-8 texts, compiled once and JIT-compiled where the machine allows: what
// find's =~ matches. Letters match in any case unless the pattern says (?-i).
class RegularExpression
{
public:
    // A pattern that does not compile: PCRE2's message, and the character of the pattern where
    // it stopped.
    struct Failure
    {
        QString message;
        qsizetype offset = 0;
    };

    // A text the pattern gave up on, such as one whose backtracking went past PCRE2's limit:
    // PCRE2's message. Saying "no match" there would be a wrong answer.
    struct GaveUp
    {
        QString message;
    };

    // Raises Failure.
    explicit RegularExpression(const QString &pattern);

    // Whether the pattern matches somewhere in `utf8`, which must be valid UTF-8; raises GaveUp.
    // Safe on any thread: each thread keeps its own match data.
    bool matches(std::string_view utf8) const;

private:
    std::shared_ptr<void> m_code; // pcre2_code_8, freed by its own function
    bool m_jit = false;
};

} // namespace readings
