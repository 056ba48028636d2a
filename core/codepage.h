#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace core {

// The 8-bit "ANSI" code page in which every text of a catalogue is held. Only single-byte code
// pages are supported (the windows-125x family); a byte decodes to exactly one character, and a
// character that the code page cannot hold encodes as "?".
class CodePage
{
public:
    // An unknown or multi-byte name falls back to windows-1252.
    explicit CodePage(const QByteArray &name);

    QByteArray name() const { return m_name; }

    QString toUnicode(QByteArrayView bytes) const;
    // `replaced`, when given, receives how many characters became "?".
    QByteArray fromUnicode(QStringView text, qsizetype *replaced = nullptr) const;
    // UTF-16 code units as a catalogue's wide text carries them, unpaired surrogates included.
    QByteArray fromUtf16Units(const char16_t *units, qsizetype count,
                              qsizetype *replaced = nullptr) const;
    // Encodes UTF-8 that is known to be valid into `into`, which has room for utf8.size()
    // bytes (no character takes more room in the code page); returns the bytes written.
    qsizetype fromUtf8(QByteArrayView utf8, char *into, qsizetype *replaced = nullptr) const;
    // One character: its byte, or "?" counted in `replaced`.
    char fromCharacter(char32_t character, qsizetype *replaced = nullptr) const;
    char16_t toCharacter(char byte) const { return m_toUnicode[static_cast<unsigned char>(byte)]; }

    // The code page the program uses: TEMBROLIA_CODEPAGE when set, else chosen from the
    // locale's language as the desktop platform would choose it.
    static const CodePage &ansi();
    // Replaces the program's code page (the companion's --codepage, and tests).
    static void setAnsi(const QByteArray &name);
    static QByteArray nameForLanguage(const QString &languageCode);

private:
    QByteArray m_name;
    std::array<char16_t, 256> m_toUnicode{};
    // The byte of each character of the basic plane, 0 where the code page has none: a table
    // lookup a character, for texts of any length.
    std::vector<char> m_fromBasicPlane;
};

} // namespace core
