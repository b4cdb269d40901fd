/*
 * Resolves the folder the generator reads its files from: a folder set by SetReportFolder wins,
 * otherwise the folder of the module that contains ReportFolder itself; setting it also points the
 * resources and this module's log there.
 */
#include "writers/report/ReportFolder.h"

#include "platform/ProgramFolder.h"
#include "runtime/KLLog.h"
#include "runtime/KLResources.h"

namespace quenvo {
namespace {
std::string g_override;
}

std::string ReportFolder() {
  if (!g_override.empty()) return g_override;
  // The address of this very function identifies the module it lives in.
  return platform::ModuleFolder(reinterpret_cast<const void*>(&ReportFolder));
}

std::string ReportFile(const std::string& name) { return platform::JoinPath(ReportFolder(), name); }

void SetReportFolder(const std::string& folder) {
  g_override = folder.empty() ? std::string() : platform::JoinPath(folder, "");
  KLResources::set_folder(g_override);
  kllog::ThisModule().SetFolder(ReportFolder());
}

}  // namespace quenvo
