#pragma once
// The program folder as the viewer library finds it: the folder of the library's own file
// (Trelvo.so lies beside the main program). Plug-ins, "Forms.cfg" and the other files the
// library reads are taken from there; the current folder is never used.
#include <string>

namespace viewer {

std::string LibraryFolder();
// LibraryFolder() joined with a file name ('\' becomes '/').
std::string LibraryFile(const std::string& name);

// Points the library at another folder for a test or fuzz program that links the library
// itself; an empty text removes the override. Not exported from Trelvo.so.
void SetLibraryFolderOverride(const std::string& folder);

}  // namespace viewer
