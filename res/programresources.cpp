#include "res/programresources.h"

#include "res/images.h"
#include "res/shell.h"
#include "res/strings.h"

namespace res {

namespace {

class Tables final : public framework::Resources
{
public:
    QString String(int id) const override { return LoadString(id); }
    const framework::MenuTemplate *Menu(int id) const override { return FindMenu(id); }
    const framework::AcceleratorTable *Accelerators(int id) const override
    {
        return FindAccelerators(id);
    }
    const framework::ToolBarTemplate *ToolBar(int id) const override { return FindToolBar(id); }
    QIcon Icon(int id) const override { return LoadIcon(id); }
    QPixmap Bitmap(int id) const override { return LoadBitmap(id); }
};

} // namespace

const framework::Resources &ProgramResources()
{
    static const Tables tables;
    return tables;
}

void InstallResources()
{
    framework::SetResources(&ProgramResources());
}

} // namespace res
