/*
 * Fills a table with the folded UTF-8 of each of a code page's 256 bytes, and folds typed UTF-16
 * text by the same steps, so both come out alike. The constructor and foldTyped share
 * foldCharacters, which takes accents off first, then folds case, then drops spacing. The ICU
 * transliterator is made only when Accents is among the folds.
 */
#include "readings/textfolding.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace readings {

namespace {

// ICU's own rules: marks taken off what decomposes, then Latin letters that do not decompose
// (ł, ø, æ, ß, đ) written as ASCII letters.
std::unique_ptr<icu::Transliterator> accentRemover()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> remover(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("NFD; [:Nonspacing Mark:] Remove; NFC; Latin-ASCII"),
        UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !remover)
        throw std::runtime_error(std::string("ICU cannot take accents off: ") +
                                 u_errorName(status));
    return remover;
}

bool leftOutAsSpacing(UChar32 c)
{
    // Symbols are not punctuation to ICU, so "+" and "$" stay in the text while "/" and "-" go.
    return u_isUWhiteSpace(c) || u_ispunct(c);
}

std::string foldCharacters(icu::UnicodeString text, unsigned folds,
                           const icu::Transliterator *accents)
{
    // Accents go before case, so that capitals written out here are lowered below: "Æ" becomes
    // "AE", then "ae".
    if (accents)
        accents->transliterate(text);
    if (folds & TextFolding::Case)
        text.foldCase(U_FOLD_CASE_DEFAULT);
    if (folds & TextFolding::Spacing) {
        icu::UnicodeString kept;
        // Steps by code point, so a surrogate pair is tested and kept whole.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            const UChar32 c = text.char32At(i);
            if (!leftOutAsSpacing(c))
                kept.append(c);
        }
        text = kept;
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

icu::UnicodeString fromUtf16(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

} // namespace

TextFolding::TextFolding(const core::CodePage &codePage, unsigned folds) : m_folds(folds)
{
    const std::unique_ptr<icu::Transliterator> accents =
        (folds & Accents) ? accentRemover() : nullptr;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char16_t character = codePage.toCharacter(static_cast<char>(byte));
        const std::string folded =
            foldCharacters(icu::UnicodeString(static_cast<UChar>(character)), folds, accents.get());
        Folded &entry = m_table[byte];
        // Nothing in a windows-125x page folds longer; if a page ever did, it keeps its own bytes.
        if (folded.size() > sizeof entry.bytes) {
            // One UTF-16 unit takes at most 3 bytes of UTF-8, so the unfolded character fits the
            // entry.
            const std::string own =
                foldCharacters(icu::UnicodeString(static_cast<UChar>(character)), None, nullptr);
            entry.size = static_cast<unsigned char>(own.size());
            own.copy(entry.bytes, own.size());
            continue;
        }
        // The size may be 0: under Spacing a blank adds nothing to the folded text.
        entry.size = static_cast<unsigned char>(folded.size());
        folded.copy(entry.bytes, folded.size());
    }
}

std::string TextFolding::foldTyped(QStringView text) const
{
    const std::unique_ptr<icu::Transliterator> accents =
        (m_folds & Accents) ? accentRemover() : nullptr;
    return foldCharacters(fromUtf16(text), m_folds, accents.get());
}

} // namespace readings
