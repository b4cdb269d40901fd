#pragma once

#include "forms/ViewerWiring.h"

namespace forms {

// The main program: one instance per user, the main window on the record database,
// the message loop. Returns the process's exit code.
// viewerLibrary: the record viewer library's entry points; without them importing record
// files stays disabled.
int RunMainProgram(int argc, char** argv, const ViewerLibrary& viewerLibrary = {});

}  // namespace forms
