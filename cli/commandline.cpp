/*
 * Turns the arguments of one command into checked values. The constructor declares the options
 * common to the commands, the add functions declare further ones, and parse() then reads the
 * arguments; the functions that give back values depend on that parse, so they come last. Each
 * option is kept twice: in m_parser, which does the reading, and in m_options, whose order is the
 * order of the help text. A value that does not pass its check is thrown as UsageError, which
 * runCommand() turns into a message and an exit code.
 */
#include "cli/commandline.h"

#include "core/codepage.h"
#include "core/localnames.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/output.h"
#include "formats/shown.h"

#include <QFile>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace cli {

namespace {

const QString codePageOption = QStringLiteral("codepage");

// The file behind a catalogue's name, or false when it cannot be asked (opening it will say why).
bool fileOf(const QString &path, struct stat &file)
{
    // Descriptor 0 is asked directly, so standard input can be compared by device and inode with a
    // path that leads to the same pipe or device.
    if (path == QLatin1String("-"))
        return fstat(0, &file) == 0;
    return stat(QFile::encodeName(path).constData(), &file) == 0;
}

} // namespace

CommandLine::CommandLine(const QString &command, const QString &syntax, const QString &description)
    : m_command(command), m_syntax(syntax), m_description(description)
{
    addOption({codePageOption,
               QStringLiteral("The code page of the catalogue's texts, such as\n"
                              "windows-1250 (default: TEMBROLIA_CODEPAGE, else chosen\n"
                              "from the locale's language)."),
               QStringLiteral("NAME")});
    addOption({{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")});
    // Set only after both calls above: while it is still 0, addOption() inserts at the very end,
    // so these two keep their order. From here on it is 2 and must match the number of options at
    // the tail.
    m_commonOptions = m_options.size();
}

void CommandLine::addOption(const QCommandLineOption &option)
{
    // With the two common options in place, the command's first option goes in at index 0 and its
    // second at index 1, so the help lists them in the order they were added.
    m_parser.addOption(option);
    // The command's own options come before the common ones.
    m_options.insert(m_options.end() - static_cast<qsizetype>(m_commonOptions), option);
}

void CommandLine::addOutputOption(const QString &valueName)
{
    addOption({{QStringLiteral("o"), QStringLiteral("output")},
               QStringLiteral("The catalogue file to write."),
               valueName});
}

void CommandLine::addDelimiterOption(const QString &leftOut)
{
    addOption({QStringLiteral("delimiter"),
               QStringLiteral("csv: the separator between fields, \",\", \";\" or tab\n") + leftOut,
               QStringLiteral("SEP")});
}

char CommandLine::delimiter(char otherwise) const
{
    if (!m_parser.isSet(QStringLiteral("delimiter")))
        return otherwise;
    const QString value = m_parser.value(QStringLiteral("delimiter"));
    if (value == QLatin1String(","))
        return ',';
    if (value == QLatin1String(";"))
        return ';';
    // Both the word and a real tab character are taken, since a tab is awkward to type in a shell.
    if (value == QLatin1String("tab") || value == QLatin1String("\t"))
        return '\t';
    throw formats::UsageError(QStringLiteral("%1: --delimiter must be \",\", \";\" or tab, not %2")
                                  .arg(m_command, value));
}

void CommandLine::addColumnsOption()
{
    addOption({QStringLiteral("columns"),
               QStringLiteral("The columns to write, in this order, by title or index\n"
                              "(0 to 7) between commas, such as ID,Handle,Title\n"
                              "(default: all eight)."),
               QStringLiteral("LIST")});
}

std::vector<int> CommandLine::columns(const QString &option) const
{
    if (!m_parser.isSet(option))
        return {};
    if (m_parser.values(option).size() > 1)
        throw formats::UsageError(
            QStringLiteral("%1: --%2 is given more than once").arg(m_command, option));
    std::vector<int> chosen;
    // An empty part, as in "ID,,Title", is not dropped by split(): it is looked up like a name.
    for (const QString &name : m_parser.value(option).split(QLatin1Char(','))) {
        const std::optional<int> column = formats::columnByName(name);
        if (!column)
            throw formats::UsageError(
                QStringLiteral("%1: --%2: no column %3: give column titles such as "
                               "Title, or indexes from 0 to 7, between commas")
                    .arg(m_command, option, formats::quotedText(name)));
        // Compared by column index and not by spelling, so a title together with the index of the
        // same column counts as twice.
        if (std::find(chosen.begin(), chosen.end(), *column) != chosen.end())
            throw formats::UsageError(QStringLiteral("%1: --%2 names %3 twice")
                                          .arg(m_command, option, formats::quotedText(name)));
        chosen.push_back(*column);
    }
    return chosen;
}

// Either spelling of UTF-8, in any case, comes back as "utf-8", so callers need to compare with
// one form only. Unlike parse(), this leaves the program's code page as it is.
QByteArray CommandLine::encoding(const QString &name) const
{
    const QString value = m_parser.value(name);
    if (value.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
        value.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0)
        return QByteArrayLiteral("utf-8");
    const QByteArray bytes = value.toLatin1();
    // A name that CodePage replaces by its fallback comes back different, which is how an unusable
    // one is noticed.
    if (core::CodePage(bytes).name() != bytes)
        throw formats::UsageError(
            QStringLiteral("%1: unknown encoding: %2 (utf-8, or a code page such as "
                           "windows-1250)")
                .arg(m_command, value));
    return bytes;
}

QString CommandLine::helpText() const
{
    QString text = QStringLiteral("Usage: tembrolia-cli %1 %2\n\n%3\n\nOptions:\n")
                       .arg(m_command, m_syntax, m_description);
    for (const QCommandLineOption &option : m_options) {
        QStringList names;
        for (const QString &name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            left += QLatin1Char(' ') + option.valueName();
        // The indent is the width of what precedes a description: 2 spaces, 22 for the names and 2
        // more make 26. "-o, --output FILE" has 17 characters and is padded by 5; names longer
        // than 22 are not cut but push their first line to the right.
        const QString indent(26, QLatin1Char(' '));
        QString description = option.description();
        description.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        text += QStringLiteral("  ") + left.leftJustified(22) + QStringLiteral("  ") + description +
                QLatin1Char('\n');
    }
    return text;
}

bool CommandLine::parse(const QStringList &arguments)
{
    // QCommandLineParser::parse() reports a failure instead of ending the program as process()
    // would, so the error can take the same way out as the others.
    if (!m_parser.parse(arguments))
        throw formats::UsageError(m_parser.errorText());
    // Help comes before the code page is looked at, so --help works even beside a --codepage that
    // would be refused.
    if (m_parser.isSet(QStringLiteral("help"))) {
        formats::Output out;
        out.write(helpText().toUtf8());
        out.flush();
        return false;
    }
    if (m_parser.isSet(codePageOption)) {
        const QByteArray name = m_parser.value(codePageOption).toLatin1();
        // The code page falls back to windows-1252 for a name it cannot use; here that is a
        // mistake worth saying, not a choice to make silently.
        if (core::CodePage(name).name() != name)
            throw formats::UsageError(QStringLiteral("unknown or multi-byte code page: %1")
                                          .arg(m_parser.value(codePageOption)));
        core::CodePage::setAnsi(name);
    }
    return true;
}

QStringList CommandLine::positional(int count) const
{
    QStringList rest = m_parser.positionalArguments().mid(1); // after the command's name
    if (rest.size() < count)
        throw formats::UsageError(QStringLiteral("%1: a file name is missing").arg(m_command));
    // The first surplus argument is the one named: with a count of 1 and the arguments a and b,
    // rest.at(1) is b.
    if (rest.size() > count)
        throw formats::UsageError(
            QStringLiteral("%1: unexpected argument: %2").arg(m_command, rest.at(count)));
    return rest;
}

QStringList CommandLine::catalogues(int count) const
{
    const QStringList paths = positional(count);
    // Standard input is one reading whatever it is; a pipe or a device named twice is one too.
    const auto oneStream = [](const QString &a, const QString &b) {
        const QLatin1String in("-");
        if (a == in && b == in)
            return true;
        struct stat first
        {
        }, second{};
        // A regular file may be named twice, because each opening reads it from its start. Equal
        // device and inode mean one and the same file, so testing the type of the first is enough.
        // If either cannot be asked, the pair is let through.
        return fileOf(a, first) && fileOf(b, second) && !S_ISREG(first.st_mode) &&
               first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    };
    // Each pair is compared once: for three paths (0,1), then (0,2) and (1,2). A single path has
    // nothing to be compared with.
    for (qsizetype later = 1; later < paths.size(); ++later) {
        for (qsizetype earlier = 0; earlier < later; ++earlier) {
            if (!oneStream(paths.at(earlier), paths.at(later)))
                continue;
            const QString &path = paths.at(later);
            const QString name = path == QLatin1String("-") ? QStringLiteral("standard input")
                                                            : core::shownName(path);
            throw formats::UsageError(
                QStringLiteral("%1: %2 is given for two catalogues; a stream can be read only "
                               "once")
                    .arg(m_command, name));
        }
    }
    return paths;
}

QString CommandLine::output() const
{
    const QString name = required(QStringLiteral("output"));
    // value() alone would quietly take the last one, so "-o a -o b" would write b and never
    // mention a.
    if (m_parser.values(QStringLiteral("output")).size() > 1)
        throw formats::UsageError(QStringLiteral("%1: -o is given more than once").arg(m_command));
    // A name that Qt would write under other bytes than the user gave is refused.
    if (!core::isFaithfulName(name))
        throw formats::UsageError(
            QStringLiteral("%1: %2: the name is not valid in the locale's encoding "
                           "(UTF-8); nothing written")
                .arg(m_command, core::shownName(name)));
    return name;
}

QString CommandLine::required(const QString &name) const
{
    // Only the option's presence is tested: "--output=" counts as given, with an empty value.
    if (!m_parser.isSet(name))
        throw formats::UsageError(
            QStringLiteral("%1: the option --%2 is missing").arg(m_command, name));
    return m_parser.value(name);
}

QString CommandLine::choice(const QString &name, const QStringList &choices) const
{
    // The order of `choices` matters, as its first entry is the default; the list must not be
    // empty. A given value has to match an entry exactly, including case.
    if (!m_parser.isSet(name))
        return choices.first();
    const QString value = m_parser.value(name);
    if (!choices.contains(value))
        throw formats::UsageError(
            QStringLiteral("%1: --%2 must be one of %3, not %4")
                .arg(m_command, name, choices.join(QLatin1String(", ")), value));
    return value;
}

} // namespace cli
