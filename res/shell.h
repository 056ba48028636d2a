#pragma once

#include "platform/resources.h"

#include <array>

// The shell's resources: menu, accelerators, toolbar, About box. Each lookup gives nullptr for
// an id that names no such resource.
namespace res {

const platform::MenuTemplate *FindMenu(int id);
const platform::AcceleratorTable *FindAccelerators(int id);
const platform::ToolBarTemplate *FindToolBar(int id);

// A dialog template in dialog units: horizontal units are a quarter of the dialog font's
// average character width, vertical ones an eighth of its height.
struct AboutControl
{
    enum class Kind
    {
        icon,
        text,
        defaultButton
    };
    Kind kind;
    int id; // 0 for a control no code refers to
    const char *text;
    int iconId;
    int x, y, cx, cy;
};

struct AboutTemplate
{
    int id;
    const char *caption;
    int cx, cy;
    const char *fontName;
    int pointSize;
    std::array<AboutControl, 4> controls;
};

const AboutTemplate *FindAboutTemplate(int id);

} // namespace res
