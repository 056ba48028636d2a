#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QtCore/qnamespace.h>

#include <span>

namespace framework {

// The formats of the resources a frame loads by id, and where the framework finds them: the
// program hands in its own at start-up (setResources), as data tables of its own.

// One item of a drop-down menu; an item without text is a separator. The text may end in a tab
// and a key's name, which the menu shows; the key itself is bound by the accelerator table.
struct MenuItemTemplate
{
    const char *text = nullptr;
    int id = 0;
};

struct PopupTemplate
{
    const char *text;
    std::span<const MenuItemTemplate> items;
};

struct MenuTemplate
{
    int id;
    std::span<const PopupTemplate> popups;
};

struct Accelerator
{
    QKeyCombination keys;
    int id;
};

struct AcceleratorTable
{
    int id;
    std::span<const Accelerator> entries;
};

// Buttons left to right; 0 is a separator. The bitmap holds one image per button, separators
// left out, each buttonWidth x buttonHeight, side by side.
struct ToolBarTemplate
{
    int id;
    int buttonWidth;
    int buttonHeight;
    std::span<const int> buttons;
};

// The program's resources by id. Each lookup gives nullptr, an empty text or a null picture
// for an id that names no such resource.
class Resources
{
public:
    virtual ~Resources() = default;
    virtual QString String(int id) const = 0;
    virtual const MenuTemplate *Menu(int id) const = 0;
    virtual const AcceleratorTable *Accelerators(int id) const = 0;
    virtual const ToolBarTemplate *ToolBar(int id) const = 0;
    virtual QIcon Icon(int id) const = 0;
    virtual QPixmap Bitmap(int id) const = 0;
};

// The program's resources from now on; they must outlive every use. Until a program hands in
// its own, every lookup finds nothing.
void setResources(const Resources *resources);
const Resources &resources();

// The string `id`; its text after the first line break is a command's tooltip.
QString loadString(int id);
QString commandTooltip(int id);

} // namespace framework
