/*
 * Turns one typed condition, such as Title~night, into a RowCondition. The first operator
 * character splits it into a column and a text, and the operator decides whether parsePattern,
 * parseDate or parseText reads that text. Input that cannot be read is thrown as an Error with its
 * position in the whole condition, so the helpers are given where their text starts and add to it.
 * A text with a character the code page cannot give only adds a warning. The two foldings and the
 * set of held characters are made once, in the constructor, for the parses that follow.
 */
#include "readings/conditionparser.h"

#include "core/columns.h"
#include "formats/fields.h"
#include "formats/shown.h"

#include <array>

namespace readings {

namespace {

// Longest first, so that "!=~" is not read as "!=" and a text "~".
constexpr std::array operators = {"!=~", "=~", "!~", "!=", "^=", "<=", ">=", "<", ">", "=", "~"};

// Every operator starts with one of these, so the first one found ends the column. A lone "!" or
// "^" is found too, but matches no operator.
const QString operatorCharacters = QStringLiteral("~=!^<>");

constexpr int dateColumn = core::colDate;

QString quoted(const QString &text)
{
    return formats::quotedText(text);
}

// The texts of "a,b,c": "\," is a comma within a text, "\\" a backslash.
QStringList alternatives(QStringView text)
{
    // Starting with one empty text keeps last() valid and makes an empty input one empty text;
    // "a," gives "a" and an empty text.
    QStringList texts{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash before any other character, or at the end, stands for itself: "a\,b\c,d"
        // gives "a,b\c" and "d".
        if (c == QLatin1Char('\\') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char(',') || text[i + 1] == QLatin1Char('\\'))) {
            texts.last() += text[++i];
        } else if (c == QLatin1Char(',')) {
            texts.append(QString());
        } else {
            texts.last() += c;
        }
    }
    return texts;
}

// True for an empty text, so the caller has to check the length as well. Only 0 to 9 pass: "+199"
// has four characters and would convert to a number, but is refused here.
bool isDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The month must be 1 to 12, as any other would get 31 days. February has 28 days in 1900, which
// 100 divides but 400 does not, and 29 in 2000.
int daysOf(int month, int year)
{
    if (month == 2)
        return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
}

} // namespace

// Plain texts are compared through m_folding, which folds case; patterns go through m_decoding,
// which leaves case alone. foldAccents applies to both.
ConditionParser::ConditionParser(const core::CodePage &codePage, bool foldAccents)
    : m_codePage(codePage.name()),
      m_folding(std::make_shared<TextFolding>(
          codePage, TextFolding::Case | (foldAccents ? TextFolding::Accents : TextFolding::None))),
      m_decoding(std::make_shared<TextFolding>(codePage, foldAccents ? TextFolding::Accents
                                                                     : TextFolding::None))
{
    // Folds each of the 256 byte values alone and collects the characters that come out. A byte
    // may fold to more than one, so each is added.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::string folded = m_folding->fold(QByteArrayView(&c, 1));
        for (const char32_t held : QString::fromUtf8(folded).toUcs4())
            m_held.insert(held);
    }
}

// Gives the first character that no byte folds to. The text must be folded already, since m_held
// has folded characters only; an empty text gives none.
std::optional<char32_t> ConditionParser::unheld(const std::string &folded) const
{
    for (const char32_t c : QString::fromUtf8(folded).toUcs4()) {
        if (m_held.count(c) == 0)
            return c;
    }
    return std::nullopt;
}

RowCondition ConditionParser::parse(const QString &where)
{
    qsizetype at = -1;
    // Stops at the first operator character, so later ones belong to the text: "Title=a~b" looks
    // for "a~b".
    for (qsizetype i = 0; i < where.size() && at < 0; ++i) {
        if (operatorCharacters.contains(where[i]))
            at = i;
    }
    if (at < 0)
        throw Error{QStringLiteral("no comparison: give a column, one of ~ = ^= !~ != =~ !=~ "
                                   "< <= > >=, and a text, such as Title~night"),
                    where.size()};
    QString op;
    for (const char *candidate : operators) {
        if (QStringView(where).sliced(at).startsWith(QLatin1String(candidate))) {
            op = QLatin1String(candidate);
            break;
        }
    }
    if (op.isEmpty())
        throw Error{QStringLiteral("unknown comparison %1: give one of ~ = ^= !~ != =~ !=~ < "
                                   "<= > >=")
                        .arg(quoted(where.sliced(at, 1))),
                    at};
    if (at == 0)
        throw Error{QStringLiteral("a column is missing before %1: give a column title such as "
                                   "Title, or an index from 0 to 7")
                        .arg(quoted(op)),
                    0};
    // The checks above make sure that at is at least 1, so where[at - 1] below is within the text.
    const std::optional<int> column = formats::columnByName(where.first(at));
    // "Title ~ night" would look for " night" in a column "Title ".
    if (!column && where[at - 1].isSpace() && formats::columnByName(where.first(at).trimmed()))
        throw Error{QStringLiteral("a space before %1: write the column, the comparison and the "
                                   "text without spaces between, such as Title~night")
                        .arg(quoted(op)),
                    at - 1};
    if (!column)
        throw Error{QStringLiteral("no column %1: give a column title such as Title, or an "
                                   "index from 0 to 7")
                        .arg(quoted(where.first(at))),
                    0};
    // Patterns have to be picked out first: "=~" also ends in "~", and parseText would take it for
    // a search for contained text.
    if (op == QLatin1String("=~") || op == QLatin1String("!=~"))
        return parsePattern(where, *column, op.startsWith(QLatin1Char('!')), at + op.size());
    if (op.startsWith(QLatin1Char('<')) || op.startsWith(QLatin1Char('>'))) {
        if (*column != dateColumn)
            throw Error{QStringLiteral("%1 compares dates: only the Date column takes it; for "
                                       "other columns use ~, =, ^= or =~")
                            .arg(quoted(op)),
                        at};
        return parseDate(where, *column, op, at + op.size());
    }
    return parseText(where, *column, op, at + op.size());
}

RowCondition ConditionParser::parseText(const QString &where, int column, const QString &op,
                                        qsizetype at)
{
    const bool negated = op.startsWith(QLatin1Char('!'));
    const bool contains = op.endsWith(QLatin1Char('~'));
    // "~" takes its text whole, commas and all, as it always has.
    const QStringList typed =
        contains ? QStringList{where.sliced(at)} : alternatives(QStringView(where).sliced(at));
    std::vector<std::string> texts;
    for (const QString &text : typed) {
        std::string folded = m_folding->foldTyped(text);
        // A text with such a character can match nothing, so it is left out with a warning instead
        // of failing the parse.
        if (const std::optional<char32_t> c = unheld(folded)) {
            m_warnings << QStringLiteral("--where %1: no text in %2 holds %3, so %4 is in no "
                                         "text and the condition holds for %5")
                              .arg(quoted(where), QString::fromLatin1(m_codePage),
                                   quoted(QString::fromUcs4(&*c, 1)), quoted(text),
                                   negated ? QStringLiteral("every row")
                                           : QStringLiteral("no row"));
            // The other alternatives are still used; if none is left, the condition is built with
            // an empty list.
            continue;
        }
        texts.push_back(std::move(folded));
    }
    const RowCondition::TextTest test = contains            ? RowCondition::TextTest::Contains
                                        : op.contains(u'^') ? RowCondition::TextTest::BeginsWith
                                                            : RowCondition::TextTest::Equals;
    return RowCondition::onText(column, test, std::move(texts), m_folding, negated);
}

RowCondition ConditionParser::parsePattern(const QString &where, int column, bool negated,
                                           qsizetype at)
{
    // Unlike a plain text, the pattern keeps its case and its commas, and backslashes reach the
    // regular expression untouched.
    QString pattern = where.sliced(at);
    // With accents folded the pattern's letters lose theirs as the texts' do.
    if (m_decoding->folds() & TextFolding::Accents)
        pattern = QString::fromStdString(m_decoding->foldTyped(pattern));
    try {
        return RowCondition::onPattern(column, RegularExpression(pattern), m_decoding, negated);
    } catch (const RegularExpression::Failure &failure) {
        // The offset counts in the pattern as compiled, whose length may differ from the typed one
        // once accents are folded; the limit keeps the position within the condition.
        const qsizetype offset = std::min(failure.offset, where.size() - at);
        throw Error{QStringLiteral("the regular expression does not compile: ") + failure.message,
                    at + offset};
    }
}

RowCondition ConditionParser::parseDate(const QString &where, int column, const QString &op,
                                        qsizetype at)
{
    const QStringView bound = QStringView(where).sliced(at);
    const QString shape = QStringLiteral("give a date as YYYY, YYYY-MM or YYYY-MM-DD, such as "
                                         "1994-03");
    // Without this check the loop below would not run, and an empty bound would pass as the year
    // 0.
    if (bound.isEmpty())
        throw Error{QStringLiteral("a date is missing after %1: ").arg(quoted(op)) + shape, at};
    // The parts: the year, then a month and a day after "-" or "/".
    int parts[3] = {0, 0, 0};
    qsizetype i = 0;
    // Ends early when the text does, leaving the parts not given at 0: "1994-03" gives 1994, 3 and
    // 0.
    for (int part = 0; part < 3 && i < bound.size(); ++part) {
        const qsizetype width = part == 0 ? 4 : 2;
        if (part > 0) {
            if (bound[i] != QLatin1Char('-') && bound[i] != QLatin1Char('/'))
                throw Error{QStringLiteral("%1 is not a date: ").arg(quoted(bound.toString())) +
                                shape,
                            at + i};
            ++i;
        }
        const QStringView digits = bound.sliced(i).first(std::min(width, bound.size() - i));
        // The length is compared because first() was cut to what is left: "1994-3" leaves one
        // digit where two are needed, and "1994-" leaves none.
        if (digits.size() != width || !isDigits(digits))
            throw Error{QStringLiteral("%1 is not a date: ").arg(quoted(bound.toString())) + shape,
                        at + i};
        parts[part] = digits.toInt();
        if (part == 1 && (parts[1] < 1 || parts[1] > 12))
            throw Error{QStringLiteral("no month %1: months are 01 to 12").arg(digits), at + i};
        // The month was checked in the round before, so daysOf gets a valid one. As neither month
        // nor day can be 0 when given, 0 below means not given.
        if (part == 2 && (parts[2] < 1 || parts[2] > daysOf(parts[1], parts[0])))
            throw Error{QStringLiteral("no day %1 in %2-%3")
                            .arg(digits)
                            .arg(parts[0], 4, 10, QLatin1Char('0'))
                            .arg(parts[1], 2, 10, QLatin1Char('0')),
                        at + i};
        i += width;
    }
    // Reached with text left over only after a full date, as in "1994-03-151".
    if (i < bound.size())
        throw Error{QStringLiteral("%1 is not a date: ").arg(quoted(bound.toString())) + shape,
                    at + i};
    // Dates become numbers of the form YYYYMMDD, which sort as the dates do. The year 1994 alone
    // spans 19940101 to 19941231.
    const int year = parts[0] * 10000;
    DateSpan span{year + 101, year + 1231};
    // The last day is 31 whatever the month, since no date of the month has a higher number:
    // 1994-02 spans 19940201 to 19940231.
    if (parts[1] != 0)
        span = {year + parts[1] * 100 + 1, year + parts[1] * 100 + 31};
    if (parts[2] != 0)
        span.first = span.last = year + parts[1] * 100 + parts[2];
    // The whole span is passed on with the order, as a bare year or month has two ends to compare
    // with. The last case is ">=", the only operator left.
    const DateOrder order = op == QLatin1String("<")    ? DateOrder::Before
                            : op == QLatin1String("<=") ? DateOrder::AtMost
                            : op == QLatin1String(">")  ? DateOrder::After
                                                        : DateOrder::AtLeast;
    return RowCondition::onDate(column, order, span);
}

} // namespace readings
