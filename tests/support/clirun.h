#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// tembrolia-cli run as a user's script runs it: its exit code (-1 when it did not end normally)
// and what it wrote.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the companion with `arguments`, `input` on its standard input, standard output into
// `outputFile` when one is named, and `inChild` run in the child before it starts.
inline Run cli(const QStringList &arguments, const QByteArray &input = {},
               const QString &outputFile = {}, const std::function<void()> &inChild = {})
{
    QProcess process;
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile);
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(QStringLiteral(TEMBROLIA_CLI), arguments);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    Run run;
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
