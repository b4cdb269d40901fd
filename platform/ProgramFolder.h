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

// The files of the program folder that its users' programs and its installer write, besides
// the database folder, the viewer link's dumps and the lock file: the installation's, with
// DataFileMode whatever the umask (the settings with the database's password, the
// operator list, the log, the list of files still to import, the settings the program
// keeps, the global search window's among them).
inline constexpr const char* kInstallationFiles[] = {
    "Database.cfg", "Operators.cfg", "KLlog.tst", "SaveList.lst",  "Interface.cfg",
    "Tables.cfg",   "Forms.cfg",     "Templ.cfg", "Languages.cfg", "GlobalTable.cfg"};

// Joins a folder and a relative name with exactly one '/', turning '\' into '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
