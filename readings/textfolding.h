#pragma once

#include "core/codepage.h"

#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <string>

namespace readings {

// Makes texts alike before they are compared: find's queries and the duplicates' keys. A text of
// the catalogue's code page and a text the user typed fold to the same UTF-8 when they are alike,
// so either can be looked for in the other with a plain byte search.
//
// Each byte of the code page folds to a few UTF-8 bytes worked out once by ICU, so a catalogue's
// text folds by a table look-up a byte. The fold of one character never depends on its
// neighbours in any code page we hold (no final sigma in the windows-125x pages).
class TextFolding
{
public:
    enum Fold : unsigned
    {
        None = 0,
        Case =
            1u
            << 0, // full Unicode case folding: "Über" as "über", "STRASSE" as "straße" as "strasse"
        Accents =
            1u << 1, // marks and Latin letters with strokes left out: "Łódź" as "Lodz", "Æ" as "AE"
        Spacing =
            1u
            << 2, // white space and punctuation left out: "Fairlight / Razor" as "FairlightRazor"
    };

    TextFolding(const core::CodePage &codePage, unsigned folds);

    unsigned folds() const { return m_folds; }

    // Appends the fold of a code-page text to `into`.
    void fold(QByteArrayView text, std::string &into) const
    {
        for (const char c : text) {
            const Folded &f = m_table[static_cast<unsigned char>(c)];
            into.append(f.bytes, f.size);
        }
    }
    std::string fold(QByteArrayView text) const
    {
        std::string folded;
        folded.reserve(static_cast<size_t>(text.size()));
        fold(text, folded);
        return folded;
    }

    // The fold of a text the user typed, characters the code page cannot hold included.
    std::string foldTyped(QStringView text) const;

private:
    // The longest fold of one character in a single-byte code page ("ß" as "ss" is 2 bytes,
    // "ǅ" and ligatures up to 3 characters).
    struct Folded
    {
        char bytes[11] = {};
        unsigned char size = 0;
    };

    unsigned m_folds;
    std::array<Folded, 256> m_table;
};

} // namespace readings
