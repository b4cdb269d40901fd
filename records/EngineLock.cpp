/*
 * Points the embedded engine at a lock folder of the user's own. A FIREBIRD_LOCK that is already
 * set is kept. Otherwise the runtime folder is tried, then the cache folder, each only when its
 * path is absolute. The first one whose KorvanLodex/firebird subfolder proves usable is exported
 * in FIREBIRD_LOCK.
 */
#include "records/EngineLock.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace records {
namespace {

std::string Variable(const char* name) {
  const char* value = ::getenv(name);
  return value ? value : "";
}

bool IsOwnFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// Creates the folders of the path that are missing, each for the user alone.
bool MakeFolders(const std::string& path) {
  // Starting past the leading slash, "/run/user/5/x" makes "/run", "/run/user" and "/run/user/5",
  // then the whole path once find gives npos; folders already there pass through EEXIST with their
  // mode unchanged.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // A folder made earlier by another account, or one that is not writable, fails here, and the
  // next base is tried.
  return IsOwnFolder(path);
}

std::string CacheFolder() {
  std::string cache = Variable("XDG_CACHE_HOME");
  if (!cache.empty() && cache[0] == '/') return cache;
  std::string home = Variable("HOME");
  if (home.empty() || home[0] != '/') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user && user->pw_dir ? user->pw_dir : "";
  }
  return home.empty() ? "" : home + "/.cache";
}

}  // namespace

std::string UseOwnEngineLockFolder() {
  const std::string set = Variable("FIREBIRD_LOCK");
  if (!set.empty()) return set;
  const std::string runtime = Variable("XDG_RUNTIME_DIR");
  for (const std::string& base : {runtime, CacheFolder()}) {
    if (base.empty() || base[0] != '/') continue;
    const std::string folder = base + "/KorvanLodex/firebird";
    if (!MakeFolders(folder)) continue;
    ::setenv("FIREBIRD_LOCK", folder.c_str(), 1);
    return folder;
  }
  return {};
}

}  // namespace records
