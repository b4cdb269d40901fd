#pragma once
#include <string>

namespace platform {

// The folder of the running executable, with a trailing '/'.
// Every file of the program folder is found through it; the current folder is never used.
std::string ProgramFolder();

// The folder of the shared library (or executable) that holds the given address,
// with a trailing '/'. Plug-ins call it with the address of one of their own functions.
std::string ModuleFolder(const void* addressInModule);

// Path of a file of the program folder: ProgramFolder() + name. Windows-style '\' in the
// name become '/'.
std::string ProgramFile(const std::string& name);

// Tests point the program folder of the running process at a folder of their own.
// An empty text removes the override.
void SetProgramFolderOverride(const std::string& folder);

// Joins a folder and a relative name with exactly one '/', turning '\' into '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
