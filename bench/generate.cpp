// Writes a deterministic catalogue of N rows, and the same rows as tab-separated lines (no
// header) for tools that read text.
//
//   generate [--profile collector|bench] [--foreign-ids] [--duplicates PERCENT] N CATALOGUE TSV
//            [SEED]
//
// The collector profile (the default) has texts shaped like a collector's catalogue, the bench
// profile the short rows the bench first measured; --foreign-ids gives every row an ID in a
// form the numbering never makes, a finding for check on every row; --duplicates gives that share
// of the rows an earlier row's Handle and Title written another way (case, accents, spacing).

#include "bench/cataloguegen.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/rowmodel.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char *argv[])
{
    auto profile = CatalogueGenerator::Profile::collector;
    bool foreignIds = false;
    quint32 duplicates = 0;
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
        if (std::strcmp(argv[first], "--foreign-ids") == 0)
            foreignIds = true;
        else if (std::strcmp(argv[first], "--duplicates") == 0 && first + 1 < argc)
            duplicates = static_cast<quint32>(std::min(std::atoi(argv[++first]), 100));
        else if (std::strcmp(argv[first], "--profile") != 0 || first + 1 == argc ||
                 !CatalogueGenerator::profileNamed(argv[++first], &profile))
            first = argc; // a usage error
    }
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: generate [--profile collector|bench] [--foreign-ids] "
                             "[--duplicates PERCENT] N CATALOGUE TSV [SEED]\n");
        return 2;
    }
    const char *const *const args = argv + first;
    const qint32 n = std::atoi(args[0]);
    const auto seed =
        static_cast<quint32>(argc - first > 3 ? std::strtoul(args[3], nullptr, 10) : 1997);

    core::RowModel rows;
    CatalogueGenerator generator(seed, profile);
    generator.setForeignIds(foreignIds);
    generator.setDuplicateShare(duplicates);
    generator.fill(rows, n);

    QFile catalogue(QString::fromLocal8Bit(args[1]));
    QFile tsv(QString::fromLocal8Bit(args[2]));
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
