#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

// A command line written as one text, its words separated by spaces.
inline QStringList words(const char *line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '));
}

// The companion's command line for `arguments`, the program's name first, with the words that
// stand for files (FIRST, SECOND, IN.json, OUT) made paths in `dir`.
inline QStringList commandLineIn(const QTemporaryDir &dir, const QStringList &arguments)
{
    static const QLatin1StringView files[] = {
        QLatin1StringView("FIRST"), QLatin1StringView("SECOND"), QLatin1StringView("IN.json"),
        QLatin1StringView("OUT")};
    QStringList line{QStringLiteral("tembrolia-cli")};
    for (const QString &argument : arguments) {
        const bool file =
            std::find(std::begin(files), std::end(files), argument) != std::end(files);
        line.append(file ? dir.filePath(argument) : argument);
    }
    return line;
}
