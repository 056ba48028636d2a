#pragma once

// Whole files for the tests: read, written.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// The file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

// Whether the file now holds exactly `bytes` (made or emptied first); for places where a check
// cannot fail the test, such as a child process.
inline bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Makes the file hold exactly `bytes`, or fails the test.
inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QVERIFY2(writeWhole(path, bytes), qPrintable(path));
}
