#pragma once

#include "framework/resources.h"

namespace res {

// The program's resources as the framework looks them up by id: the string table, the shell's
// menu, accelerators and toolbar, and the pictures. Start-up hands them to the framework.
const framework::Resources &programResources();

// Hands them in; start-up does, and so does anything that sets up part of the program alone.
void installResources();

} // namespace res
