#pragma once

#include "platform/dialogtemplate.h"
#include "platform/resources.h"

// The shell's resources: menu, accelerators, toolbar, About box. Each lookup gives nullptr for
// an id that names no such resource.
namespace res {

const platform::MenuTemplate *FindMenu(int id);
const platform::AcceleratorTable *FindAccelerators(int id);
const platform::ToolBarTemplate *FindToolBar(int id);

// Dialog template IDD_ABOUTBOX: the About box.
const platform::DialogTemplate &aboutDialogTemplate();

} // namespace res
