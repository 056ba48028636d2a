#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <unordered_map>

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

    // The code page the program uses: TEMBROLIA_CODEPAGE when set, else chosen from the
    // locale's language as the desktop platform would choose it.
    static const CodePage &ansi();
    // Replaces the program's code page (the companion's --codepage, and tests).
    static void setAnsi(const QByteArray &name);
    static QByteArray nameForLanguage(const QString &languageCode);

private:
    char encodeUnit(char32_t codePoint, qsizetype *replaced) const;

    QByteArray m_name;
    std::array<char16_t, 256> m_toUnicode{};
    std::unordered_map<char32_t, char> m_fromUnicode;
};

} // namespace core
