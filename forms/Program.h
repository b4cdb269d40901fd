#pragma once

namespace forms {

// The main program: one instance per user, the main window on the record database,
// the message loop. Returns the process's exit code.
int RunMainProgram(int argc, char** argv);

}  // namespace forms
