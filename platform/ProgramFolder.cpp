/*
 * Finds the folders the program's files live in and joins names onto them. A test override set
 * under the mutex wins; otherwise the executable's /proc link is used. Every folder returned ends
 * in exactly one '/'.
 */
#include "platform/ProgramFolder.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_overrideMutex;
std::string g_override;

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (!g_override.empty()) return g_override;
  }
  char buffer[PATH_MAX];
  // One byte is kept free for the terminator, which readlink does not write. If the link cannot be
  // read, the current folder "./" is used instead.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return "./";
  buffer[n] = '\0';
  return FolderOf(buffer);
}

std::string ModuleFolder(const void* addressInModule) {
  Dl_info info{};
  if (addressInModule && dladdr(addressInModule, &info) != 0 && info.dli_fname &&
      info.dli_fname[0] == '/') {
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return FolderOf(resolved);
    return FolderOf(info.dli_fname);
  }
  return ProgramFolder();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::string rel = name;
  for (char& c : rel)
    if (c == '\\') c = '/';
  while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
  // Leading slashes are dropped, so a name never makes the result absolute. Folder "/opt/app" and
  // name "\sub\a.cfg" give "/opt/app/sub/a.cfg".
  return WithSlash(folder) + rel;
}

std::string ProgramFile(const std::string& name) { return JoinPath(ProgramFolder(), name); }

void SetProgramFolderOverride(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_override = folder.empty() ? std::string() : WithSlash(folder);
}

}  // namespace platform
