#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

// One command's options and arguments. Every command takes --codepage and --help; parsing sets
// the program's code page. Anything that does not parse raises UsageError.
class CommandLine
{
public:
    // `syntax` follows the command's name in the usage line, such as "[options] FILE".
    CommandLine(const QString &command, const QString &syntax, const QString &description);

    void addOption(const QCommandLineOption &option);
    // -o, --output: the catalogue file a command writes.
    void addOutputOption(const QString &valueName);
    // Given once, and a name Qt's file functions reach; "-" is standard output.
    QString output() const;
    // --delimiter: ",", ";" or tab, for the fields of a CSV; `leftOut` says what holds without.
    void addDelimiterOption(const QString &leftOut);
    // Its byte, or `otherwise` when not given.
    char delimiter(char otherwise) const;
    // --columns: the columns to write and their order, for the text formats.
    void addColumnsOption();
    // The columns --columns (or the option `name`) names, each a title or an index as
    // formats::columnByName() takes it; empty when not given. A column unknown or named twice
    // raises UsageError.
    std::vector<int> columns(const QString &name = QStringLiteral("columns")) const;
    // The value of an option naming an encoding: "utf-8", or a single-byte code page that
    // --codepage would take.
    QByteArray encoding(const QString &name) const;

    // `arguments` starts with the program and the command's name. Returns false when the help
    // text was asked for and has been printed (a failure to print it raises DataError).
    bool parse(const QStringList &arguments);

    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QString value(const QString &name) const { return m_parser.value(name); }
    QStringList values(const QString &name) const { return m_parser.values(name); }
    // The arguments after the command's name; exactly `count` of them must be there.
    QStringList positional(int count) const;
    // The same for catalogues that are read side by side: a stream (standard input, a pipe)
    // can be read only once, so naming one for two of them is refused.
    QStringList catalogues(int count) const;
    // The value of an option the command cannot do without.
    QString required(const QString &name) const;
    // The value of an option that must be one of `choices`; the first choice when not given.
    QString choice(const QString &name, const QStringList &choices) const;

private:
    QString helpText() const;

    QString m_command;
    QString m_syntax;
    QString m_description;
    std::vector<QCommandLineOption> m_options; // the command's own, then the common ones
    size_t m_commonOptions = 0;
    QCommandLineParser m_parser;
};

} // namespace cli
