#pragma once
// The folder the report generator works from: the folder of its own library file (the
// program folder), where it finds the PDF writer, the decoder plug-ins, "Interface.cfg",
// "Languages.cfg" and "RESOURCE/". Nothing depends on the current folder.
#include <string>

namespace quenvo {

std::string ReportFolder();
std::string ReportFile(const std::string& name);
// Points the generator at another folder (a test or fuzz program that links the code
// itself); the language texts and the debug log follow. Empty restores the default.
void SetReportFolder(const std::string& folder);

}  // namespace quenvo
