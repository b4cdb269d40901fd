/*
 * Resolves the folder the viewer library reads its files from: the override when one is set,
 * otherwise the folder of the module holding LibraryFolder's own code. Setting the override also
 * redirects the language texts.
 */
#include "viewer/LibraryFolder.h"

#include "platform/ProgramFolder.h"
#include "runtime/KLResources.h"

namespace viewer {
namespace {
std::string g_override;
}

std::string LibraryFolder() {
  if (!g_override.empty()) return g_override;
  return platform::ModuleFolder(reinterpret_cast<const void*>(&LibraryFolder));
}

std::string LibraryFile(const std::string& name) {
  return platform::JoinPath(LibraryFolder(), name);
}

void SetLibraryFolderOverride(const std::string& folder) {
  g_override = folder.empty() ? std::string() : platform::JoinPath(folder, "");
  // The language texts come from the same folder.
  KLResources::set_folder(g_override);
}

}  // namespace viewer
