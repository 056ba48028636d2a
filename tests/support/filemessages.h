#pragma once

#include <QString>

// The file error texts the program shows, as a user reads them; %1 is the file's full path.
namespace filemessages {

inline const QString unknownError = QStringLiteral("An unknown error occurred while accessing %1.");
inline const QString notFound = QStringLiteral("%1 was not found.");
inline const QString invalidPath = QStringLiteral("%1 contains an invalid path.");
inline const QString tooManyFiles =
    QStringLiteral("%1 could not be opened because there are too many open files.");
inline const QString accessDenied = QStringLiteral("Access to %1 was denied.");
inline const QString diskFull = QStringLiteral("Disk full while accessing %1.");
inline const QString hardIO =
    QStringLiteral("A hardware I/O error was reported while accessing %1.");

} // namespace filemessages
