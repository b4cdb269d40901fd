/*
 * Finds serial ports and local files on a POSIX system. ListComPorts puts the colon-separated
 * paths of the KL_SERIAL_PORTS environment variable first, in their given order. It then adds the
 * sorted /dev names of the tty class entries whose device folder lies below a USB device, as
 * HasUsbAncestor decides. GetLocalFileSize and ListMatchingFiles answer with stat and fnmatch, and
 * ShowMessageText chooses the captioned or plain platform message.
 */
#include "device/com/ComPorts.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/Prompt.h"

namespace device {
namespace {

struct DirCloser {
  void operator()(DIR* d) const {
    if (d) closedir(d);
  }
};

// True when the resolved device folder of a tty lies below a USB device: one of its
// ancestors names a "usb<bus>" folder or holds a "busnum" file.
bool HasUsbAncestor(const std::string& ttyEntry) {
  char resolved[PATH_MAX];
  if (!realpath((ttyEntry + "/device").c_str(), resolved)) return false;
  std::string folder = resolved;
  // Climbs one folder at a time, ending at "/" or at the empty string left when the last slash is
  // at position 0. For example, "/x/usb1/y" checks y, then usb1, which matches.
  while (folder.size() > 1) {
    const std::string name = folder.substr(folder.rfind('/') + 1);
    struct stat st {};
    if (name.rfind("usb", 0) == 0 || stat((folder + "/busnum").c_str(), &st) == 0) return true;
    folder = folder.substr(0, folder.rfind('/'));
  }
  return false;
}

}  // namespace

void ListComPorts(std::vector<std::string>& list, const std::string& ttyClassFolder) {
  list.clear();
  if (const char* env = std::getenv("KL_SERIAL_PORTS")) {
    std::string paths = env;
    std::size_t start = 0;
    while (start <= paths.size()) {
      const std::size_t colon = std::min(paths.find(':', start), paths.size());
      // Empty items are skipped, so "a::b:" yields a and b.
      if (colon > start) list.push_back(paths.substr(start, colon - start));
      start = colon + 1;
    }
  }
  std::unique_ptr<DIR, DirCloser> dir(opendir(ttyClassFolder.c_str()));
  if (!dir) return;
  std::vector<std::string> found;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (HasUsbAncestor(ttyClassFolder + "/" + name)) found.push_back("/dev/" + name);
  }
  std::sort(found.begin(), found.end());
  // The environment's entries are not checked or sorted, and they stay ahead of the found ones.
  list.insert(list.end(), found.begin(), found.end());
}

std::int64_t GetLocalFileSize(const std::string& path) {
  struct stat st {};
  // Returns -1 for a missing path and for anything that is not a regular file, such as a folder.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

std::optional<std::vector<std::string>> ListMatchingFiles(const std::string& mask) {
  const std::size_t slash = mask.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : mask.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  bool any = false;
  std::vector<std::string> files;
  while (const dirent* e = readdir(dir.get())) {
    // With flags 0 a leading dot is not special, so "*" matches "." and ".."; they count as
    // matches but are left out as folders.
    if (fnmatch(pattern.c_str(), e->d_name, 0) != 0) continue;
    any = true;
    struct stat st {};
    if (stat((folder + "/" + e->d_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      files.push_back(e->d_name);
  }
  // No match at all gives nullopt, while matches that are all folders give an empty list.
  if (!any) return std::nullopt;
  return files;
}

void ShowMessageText(const std::string& text, const char* caption) {
  // A null or empty caption gives the plain message.
  if (caption && *caption)
    platform::ShowCaptionedMessage(caption, text);
  else
    platform::ShowMessage(text);
}

}  // namespace device
