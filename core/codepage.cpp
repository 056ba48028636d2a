/*
 * Converts text between Unicode and one single-byte code page through two tables that the
 * constructor fills, so a conversion is a plain lookup. Encoding from UTF-16 and from UTF-8 both
 * end in fromCharacter(), which alone decides what becomes "?". One page is shared by the whole
 * program: current() makes it from the environment variable or the locale, ansi() hands it out and
 * setAnsi() replaces it.
 */
#include "core/codepage.h"

#include <QLocale>
#include <QStringDecoder>

#include <memory>

namespace core {

namespace {

// A multi-byte code page joins lead and trail bytes into one character.
bool isSingleByte(const QByteArray &name)
{
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    // A single-byte page gives four characters here. UTF-8 joins C3 A9 into one, and a double-byte
    // page such as Shift-JIS joins 82 A0, so both give fewer.
    const QString probe = decoder.decode(QByteArrayView("\xC3\xA9\x82\xA0", 4));
    return probe.size() == 4;
}

// Bytes the code page leaves undefined keep a character of their own in the private use area,
// so that every byte survives a trip through an edit box.
constexpr char16_t undefinedByteBase = 0xF700;

// The code page the system's settings choose.
QByteArray chosenName()
{
    QByteArray name = qgetenv("TEMBROLIA_CODEPAGE");
    if (name.isEmpty()) {
        const QLocale locale = QLocale::system();
        QString language = locale.name().section(QLatin1Char('_'), 0, 0);
        // Serbian in Latin script needs a key of its own, since plain "sr" selects the Cyrillic
        // page.
        if (language == QLatin1String("sr") && locale.script() == QLocale::LatinScript)
            language = QStringLiteral("sr-Latn");
        name = CodePage::nameForLanguage(language);
    }
    return name;
}

std::unique_ptr<CodePage> &current()
{
    // Made once on first use, also when several threads read catalogues at once.
    static std::unique_ptr<CodePage> page = std::make_unique<CodePage>(chosenName());
    return page;
}

} // namespace

CodePage::CodePage(const QByteArray &name) : m_name(name)
{
    if (!isSingleByte(m_name))
        m_name = QByteArrayLiteral("windows-1252");

    for (int b = 0; b < 256; ++b) {
        // A fresh decoder for each byte keeps an error from one byte out of hasError() for the
        // next.
        QStringDecoder decoder(m_name.constData(), QStringConverter::Flag::Stateless);
        const char byte = static_cast<char>(b);
        const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
        const bool defined = decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter &&
                             !decoder.hasError();
        m_toUnicode[static_cast<size_t>(b)] =
            defined ? decoded.at(0).unicode() : static_cast<char16_t>(undefinedByteBase + b);
    }
    // The first byte that decodes to a character wins; every other character maps to "?".
    m_fromBasicPlane.assign(0x10000, 0);
    // Counting down lets the lowest byte be stored last and so win. ASCII follows, mapped to
    // itself over anything stored there before.
    for (int b = 255; b >= 0x80; --b)
        m_fromBasicPlane[m_toUnicode[static_cast<size_t>(b)]] = static_cast<char>(b);
    for (int b = 0; b < 0x80; ++b)
        m_fromBasicPlane[static_cast<size_t>(b)] = static_cast<char>(b);
}

QString CodePage::toUnicode(QByteArrayView bytes) const
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(m_toUnicode[static_cast<unsigned char>(bytes[i])]);
    return text;
}

char CodePage::fromCharacter(char32_t character, qsizetype *replaced) const
{
    if (character < 0x10000) {
        const char byte = m_fromBasicPlane[character];
        // A 0 in the table means "no byte", except for character 0, whose byte really is 0.
        if (byte != 0 || character == 0)
            return byte;
    }
    // The count is added to, never reset, so one counter can run over several texts; the caller
    // sets its start.
    if (replaced)
        ++*replaced;
    return '?';
}

QByteArray CodePage::fromUnicode(QStringView text, qsizetype *replaced) const
{
    return fromUtf16Units(reinterpret_cast<const char16_t *>(text.utf16()), text.size(), replaced);
}

QByteArray CodePage::fromUtf16Units(const char16_t *units, qsizetype count,
                                    qsizetype *replaced) const
{
    // Each unit yields at most one byte, so `count` is enough room; a surrogate pair yields one
    // byte for two units, hence the truncation at the end.
    QByteArray bytes(count, Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (!QChar::isSurrogate(unit)) {
            *out++ = fromCharacter(unit, replaced);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < count &&
                   QChar::isLowSurrogate(units[i + 1])) {
            // One character beyond the basic plane: no single-byte code page holds it.
            *out++ = fromCharacter(QChar::surrogateToUcs4(unit, units[i + 1]), replaced);
            ++i;
        } else {
            *out++ = fromCharacter(0xFFFD, replaced);
        }
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

qsizetype CodePage::fromUtf8(QByteArrayView utf8, char *into, qsizetype *replaced) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    char *out = into;
    // The lead byte alone decides how far `p` moves, so a sequence cut short would carry it past
    // `end`; hence the need for valid input. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    while (p != end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            *out++ = static_cast<char>(lead);
            ++p;
            continue;
        }
        char32_t character = 0;
        if (lead < 0xE0) {
            character = (char32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else if (lead < 0xF0) {
            character =
                (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            p += 3;
        } else {
            character = (char32_t(lead & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                        (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            p += 4;
        }
        *out++ = fromCharacter(character, replaced);
    }
    return out - into;
}

QByteArray CodePage::nameForLanguage(const QString &languageCode)
{
    static const struct
    {
        const char *languages;
        const char *codePage;
    } table[] = {
        {" pl cs sk hu sl hr bs sr-Latn ro sq ", "windows-1250"},
        {" ru bg uk be mk sr kk ky tt mn ", "windows-1251"},
        {" el ", "windows-1253"},
        {" tr az ", "windows-1254"},
        {" he ", "windows-1255"},
        {" ar fa ur ", "windows-1256"},
        {" et lv lt ", "windows-1257"},
        {" vi ", "windows-1258"},
    };
    // The spaces make only whole codes match: " sr " is not found in " sr-Latn ". An empty code
    // becomes two spaces, which no row holds, and gets the default.
    const QByteArray key = ' ' + languageCode.toLatin1() + ' ';
    for (const auto &row : table) {
        if (QByteArrayView(row.languages).contains(key))
            return QByteArray(row.codePage);
    }
    return QByteArrayLiteral("windows-1252");
}

const CodePage &CodePage::ansi()
{
    return *current();
}

void CodePage::setAnsi(const QByteArray &name)
{
    // The old page is destroyed here, so a reference taken from ansi() earlier must not be used
    // afterwards.
    current() = std::make_unique<CodePage>(name);
}

} // namespace core
