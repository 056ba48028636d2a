#pragma once

#include <QtCore/qnamespace.h>

#include <span>

namespace platform {

// The formats of the resources a frame loads by id. The program's own resources are data tables
// in res/.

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

} // namespace platform
