/*
 * Adapts the free lookup functions for strings, shell tables and pictures to the framework's
 * resource interface through one object without state.
 */
#include "res/programresources.h"

#include "res/images.h"
#include "res/shell.h"
#include "res/strings.h"

namespace res {

namespace {

class Tables final : public framework::Resources
{
public:
    QString String(int id) const override { return loadString(id); }
    const framework::MenuTemplate *Menu(int id) const override { return findMenu(id); }
    const framework::AcceleratorTable *Accelerators(int id) const override
    {
        return findAccelerators(id);
    }
    const framework::ToolBarTemplate *ToolBar(int id) const override { return findToolBar(id); }
    QIcon Icon(int id) const override { return loadIcon(id); }
    QPixmap Bitmap(int id) const override { return loadBitmap(id); }
};

} // namespace

const framework::Resources &programResources()
{
    // Built on first use and kept until the program ends, because installResources() hands the
    // framework a bare pointer to it.
    static const Tables tables;
    return tables;
}

void installResources()
{
    framework::setResources(&programResources());
}

} // namespace res
