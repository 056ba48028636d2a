/*
 * Keeps an unowned pointer to the program's resources and sends the string lookups through
 * resources(), which falls back to an object that finds nothing, so callers need no null check.
 */
#include "framework/resources.h"

namespace framework {

namespace {

class NoResources final : public Resources
{
public:
    QString String(int) const override { return {}; }
    const MenuTemplate *Menu(int) const override { return nullptr; }
    const AcceleratorTable *Accelerators(int) const override { return nullptr; }
    const ToolBarTemplate *ToolBar(int) const override { return nullptr; }
    QIcon Icon(int) const override { return {}; }
    QPixmap Bitmap(int) const override { return {}; }
};

const Resources *installed = nullptr;

} // namespace

void setResources(const Resources *resources)
{
    installed = resources;
}

const Resources &resources()
{
    static const NoResources none;
    return installed ? *installed : none;
}

QString loadString(int id)
{
    return resources().String(id);
}

QString commandTooltip(int id)
{
    const QString text = loadString(id);
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'));
    // "Create a file\nNew" breaks at 13 and gives "New"; without a break there is no tooltip.
    return lineBreak < 0 ? QString() : text.mid(lineBreak + 1);
}

} // namespace framework
