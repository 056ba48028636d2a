/*
 * Checks how an argument list becomes a start-up command and a file name. parse_data() supplies
 * the cases and parse() runs once for each, putting a program name in front before it calls the
 * parser. Together the cases fix the rules: the first name wins, unknown flags are skipped, help
 * wins over a name, and "--" ends the flags.
 */
#include "framework/commandline.h"

#include <QTest>

using framework::CommandLineInfo;

// QTest stores test data by meta type, so the enumeration has to be known as one before it can be
// a column.
Q_DECLARE_METATYPE(CommandLineInfo::Shell)

// What start-up makes of its arguments.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        // QFETCH in parse() finds these columns by name and type while the test runs; a renamed
        // column has to be renamed there too.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLineInfo::Shell>("shell");
        QTest::addColumn<QString>("file");
        const auto row = [](const char *name, std::initializer_list<const char *> arguments,
                            CommandLineInfo::Shell shell, const char *file) {
            QStringList list;
            for (const char *argument : arguments)
                list << QString::fromLatin1(argument);
            QTest::newRow(name) << list << shell << QString::fromLatin1(file);
        };
        row("nothing", {}, CommandLineInfo::FileNew, "");
        row("one name", {"covers.cat"}, CommandLineInfo::FileOpen, "covers.cat");
        row("two names", {"first.cat", "second.cat"}, CommandLineInfo::FileOpen, "first.cat");
        row("absolute path", {"/home/u/covers.cat"}, CommandLineInfo::FileOpen,
            "/home/u/covers.cat");
        row("unknown short flag", {"-x"}, CommandLineInfo::FileNew, "");
        row("unknown long flag", {"--unknown=3"}, CommandLineInfo::FileNew, "");
        row("flag before the name", {"-x", "covers.cat"}, CommandLineInfo::FileOpen, "covers.cat");
        // The flag does not reset the search for a name: covers.cat is already taken, so other.cat
        // counts as a second name and is dropped.
        row("flag after the name", {"covers.cat", "-x", "other.cat"}, CommandLineInfo::FileOpen,
            "covers.cat");
        row("a lone dash is a flag", {"-"}, CommandLineInfo::FileNew, "");
        row("name beginning with a dash", {"--", "-covers.cat"}, CommandLineInfo::FileOpen,
            "-covers.cat");
        row("dashes after the end of flags", {"--", "--help"}, CommandLineInfo::FileOpen, "--help");
        row("end of flags, nothing after", {"--"}, CommandLineInfo::FileNew, "");
        // Only the first "--" ends the flags. The next one is an ordinary name and, coming first,
        // wins over "x".
        row("second end of flags is a name", {"--", "--", "x"}, CommandLineInfo::FileOpen, "--");
        // An empty argument does not count as a name, otherwise the case after this one would open
        // nothing instead of covers.cat.
        row("empty argument", {""}, CommandLineInfo::FileNew, "");
        row("empty argument, then a name", {"", "covers.cat"}, CommandLineInfo::FileOpen,
            "covers.cat");
        row("help", {"--help"}, CommandLineInfo::Help, "");
        row("short help", {"-h"}, CommandLineInfo::Help, "");
        row("question mark", {"-?"}, CommandLineInfo::Help, "");
        row("help after a name", {"covers.cat", "--help"}, CommandLineInfo::Help, "");
        row("version", {"--version"}, CommandLineInfo::Version, "");
        row("short version", {"-v"}, CommandLineInfo::Version, "");
        // A leading slash begins an absolute path, so it must not be read as a flag.
        row("windows-style flag is a path", {"/x"}, CommandLineInfo::FileOpen, "/x");
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLineInfo::Shell, shell);
        QFETCH(QString, file);
        const CommandLineInfo info =
            framework::ParseCommandLine(QStringList{QStringLiteral("tembrolia")} + arguments);
        QCOMPARE(info.m_nShellCommand, shell);
        QCOMPARE(info.m_strFileName, file);
    }

    void theProgramNameIsNoFile()
    {
        // The name looks like a catalogue on purpose: a parser that did not skip the first entry
        // would answer FileOpen here.
        const CommandLineInfo info = framework::ParseCommandLine({QStringLiteral("covers.cat")});
        QCOMPARE(info.m_nShellCommand, CommandLineInfo::FileNew);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
