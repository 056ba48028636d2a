#pragma once

#include "platform/dialogtemplate.h"

// Dialog template IDD_ITEM: the item form.
const platform::DialogTemplate &itemDialogTemplate();
