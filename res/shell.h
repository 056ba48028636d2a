#pragma once

#include "framework/dialogtemplate.h"
#include "framework/resources.h"

// The shell's resources: menu, accelerators, toolbar, About box. Each lookup gives nullptr for
// an id that names no such resource.
namespace res {

const framework::MenuTemplate *findMenu(int id);
const framework::AcceleratorTable *findAccelerators(int id);
const framework::ToolBarTemplate *findToolBar(int id);

// Dialog template IDD_ABOUTBOX: the About box.
const framework::DialogTemplate &aboutDialogTemplate();

} // namespace res
