/*
 * Finds a command's function by the name typed, through a fixed table searched from the top. The
 * match is exact and heeds case, so "Export" finds nothing and yields null, which a caller must
 * test for before calling. A new command needs its row here.
 */
#include "cli/commands.h"

#include <QLatin1StringView>

#include <iterator>

namespace cli {

namespace {

struct NamedCommand
{
    QLatin1StringView name;
    Command run;
};

const NamedCommand commandTable[] = {
    {QLatin1StringView("export"), &exportCommand},
    {QLatin1StringView("import"), &importCommand},
    {QLatin1StringView("check"), &checkCommand},
    {QLatin1StringView("sort"), &sortCommand},
    {QLatin1StringView("diff"), &diffCommand},
    {QLatin1StringView("merge"), &mergeCommand},
    {QLatin1StringView("stats"), &statsCommand},
    {QLatin1StringView("find"), &findCommand},
    {QLatin1StringView("rescue"), &rescueCommand},
    {QLatin1StringView("duplicates"), &duplicatesCommand},
};

} // namespace

Command commandNamed(const QString &name)
{
    for (const NamedCommand &command : commandTable) {
        if (name == command.name)
            return command.run;
    }
    return nullptr;
}

} // namespace cli
