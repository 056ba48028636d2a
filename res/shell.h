#pragma once

#include "framework/dialogtemplate.h"
#include "framework/resources.h"

// The shell's resources: menu, accelerators, toolbar, About box. Each lookup gives nullptr for
// an id that names no such resource.
namespace res {

const framework::MenuTemplate *FindMenu(int id);
const framework::AcceleratorTable *FindAccelerators(int id);
const framework::ToolBarTemplate *FindToolBar(int id);

// Dialog template IDD_ABOUTBOX: the About box.
const framework::DialogTemplate &aboutDialogTemplate();

} // namespace res
