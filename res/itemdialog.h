#pragma once

#include "framework/dialogtemplate.h"

// Dialog template IDD_ITEM: the item form.
const framework::DialogTemplate &itemDialogTemplate();
