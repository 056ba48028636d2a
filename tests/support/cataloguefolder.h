#pragma once

// A fresh temporary folder for each test function, with catalogue files that the test writes
// from its own bytes (see cataloguebytes.h).

#include "support/cataloguebytes.h"
#include "support/files.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class CatalogueFolder
{
public:
    // A new, empty folder in place of the last: call it from init().
    bool renew()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        return m_dir->isValid();
    }
    QString folder() const { return m_dir->path(); }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The catalogue of `rows` written as `name`; its path.
    QString file(const QString &name, const QList<cataloguebytes::Row> &rows) const
    {
        writeAll(path(name), cataloguebytes::file(rows));
        return path(name);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
