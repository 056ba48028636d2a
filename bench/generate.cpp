// Writes a deterministic catalogue of N rows with texts like a collector's, and the same rows as
// tab-separated lines (no header) for tools that read text.
//
//   generate N CATALOGUE TSV [SEED]

#include "bench/cataloguegen.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/rowmodel.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: generate N CATALOGUE TSV [SEED]\n");
        return 2;
    }
    const qint32 n = std::atoi(argv[1]);
    const auto seed = static_cast<quint32>(argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1997);

    core::RowModel rows;
    CatalogueGenerator(seed).fill(rows, n);

    QFile catalogue(QString::fromLocal8Bit(argv[2]));
    QFile tsv(QString::fromLocal8Bit(argv[3]));
    if (!catalogue.open(QIODevice::WriteOnly) || !tsv.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "generate: cannot write the output files\n");
        return 1;
    }
    try {
        core::Archive archive(catalogue, core::Archive::Mode::store, catalogue.fileName());
        storeCatalogue(archive, rows);
        archive.Close();
        QByteArray line;
        for (int r = 0; r < rows.count(); ++r) {
            line.clear();
            for (int c = 0; c < core::RowModel::cellCount; ++c) {
                if (c)
                    line += '\t';
                line += rows.cellText(r, c);
            }
            line += '\n';
            if (tsv.write(line) != line.size())
                throw std::runtime_error("tsv");
        }
    } catch (const std::exception &) {
        std::fprintf(stderr, "generate: writing failed\n");
        return 1;
    }
    return 0;
}
