#include "platform/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "platform/Prompt.h"

namespace platform {
namespace {

// Why a file operation failed: a full disk in the operator's language, as there is
// something for the operator to do about it; the system's words otherwise.
std::string ReasonText(int code) {
  if (code == ENOSPC || code == EDQUOT)
    return LookupText("TextDiskFull", "на диске не осталось места: освободите место на диске");
  return std::strerror(code);
}

void SetError(std::string* error, const std::string& what, const std::string& path) {
  if (error) *error = what + " " + path + ": " + ReasonText(errno);
}

const char kTemporarySuffix[] = ".tmp";
constexpr std::size_t kTemporaryRandom = 6;  // the X of mkstemp

// Whether the system hides other users' processes from this one (/proc mounted with
// hidepid): none of them is then seen to hold a file.
bool OtherUsersProcessesHidden() {
  std::FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (!mounts) return true;
  bool hidden = false;
  char line[1024];
  while (!hidden && std::fgets(line, sizeof line, mounts)) {
    const char* type = std::strstr(line, " - proc ");
    const char* hide = type ? std::strstr(type, "hidepid=") : nullptr;
    hidden = hide && std::strncmp(hide, "hidepid=0", 9) != 0 &&
             std::strncmp(hide, "hidepid=off", 11) != 0;
  }
  std::fclose(mounts);
  return hidden;
}

// True when a process may have the file open for writing (one that does not lock it
// either): one of the processes this process may look at has it so; and for another
// user's file, a process of that user whose descriptors this process may not look at (any,
// where the system hides them) may have it so.
bool OpenForWriting(const struct stat& file) {
  const bool anotherUsers = file.st_uid != ::geteuid();
  if (anotherUsers && ::geteuid() != 0 && OtherUsersProcessesHidden()) return true;
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;
  bool held = false;
  while (const dirent* process = ::readdir(proc)) {
    if (held) break;
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string folder = std::string("/proc/") + process->d_name;
    DIR* fds = ::opendir((folder + "/fd").c_str());
    if (!fds) {
      // Gone, or another user's: the file's owner's process is not looked into.
      struct stat owner {};
      held = anotherUsers && errno != ENOENT && ::stat(folder.c_str(), &owner) == 0 &&
             owner.st_uid == file.st_uid;
      continue;
    }
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (::stat((folder + "/fd/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != file.st_dev ||
          st.st_ino != file.st_ino)
        continue;
      unsigned flags = 0;
      if (std::FILE* info = std::fopen((folder + "/fdinfo/" + fd->d_name).c_str(), "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, info))
          if (std::sscanf(line, "flags: %o", &flags) == 1) break;
        std::fclose(info);
      }
      if ((flags & O_ACCMODE) != O_RDONLY) {
        held = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return held;
}

}  // namespace

std::string FileFailure(const std::string& key, const std::string& builtIn,
                        const std::string& path) {
  const int code = errno;
  std::string text;
  SetError(&text, LookupText(key, builtIn), path);
  errno = code;
  return text;
}

std::string IncompleteCopyText(const std::string& from) {
  return LookupText("TextFileCopyIncomplete", "Не удалось полностью скопировать файл") + " " +
         from;
}

namespace {

// The folder part of a path ("." where it has none) and its last name.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const std::size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a folder whose path names no link on its way (as ResolveOwnLinks gives it) one name
// at a time, following no link: a folder on the way that became a link since it was looked
// at fails the open (ENOTDIR) instead of leading elsewhere. The descriptor only names the
// folder for the *at calls that write in it. -1 with errno set.
int OpenFolderNoLinks(const std::string& folder) {
  int fd =
      ::open(!folder.empty() && folder[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t begin = 0;
  while (fd >= 0 && begin < folder.size()) {
    std::size_t end = folder.find('/', begin);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty() || name == ".") continue;
    const int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int code = errno;
    ::close(fd);
    fd = next;
    errno = code;
  }
  return fd;
}

// The folder of a file that is written, reached through the user's own links only and
// opened as OpenFolderNoLinks does, so that every step of the write lands in the folder
// looked at or fails; *name gets the file's name. -1 with errno set: EPERM where a link on
// the folder's way is another user's.
int OpenFolderOfFile(const std::string& path, std::string* name) {
  std::string folder, resolved;
  SplitPath(path, &folder, name);
  if (!ResolveOwnLinks(folder, resolved)) {
    errno = EPERM;
    return -1;
  }
  return OpenFolderNoLinks(resolved);
}

// RemoveStaleFiles in a folder opened by OpenFolderNoLinks.
void RemoveStaleFilesIn(int folder, const std::function<bool(const std::string& name)>& leftover) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!leftover(name)) continue;
    // One that cannot be read (another member's, not yet given the group's mode) cannot be
    // looked at: it stays for its owner.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A writer at work holds its lock from the moment its file is made until it ends; a
    // process that has the file open for writing without it keeps it too, however long
    // ago the file changed. What neither holds was left by a writer that ended unfinished.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        !OpenForWriting(st))
      ::unlinkat(folder, name.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// Whether a name is that of a temporary of a file whose name `whose` accepts.
bool TemporaryOf(const std::string& name,
                 const std::function<bool(const std::string& name)>& whose) {
  const std::size_t suffix = sizeof kTemporarySuffix - 1 + kTemporaryRandom;
  return name.size() > suffix &&
         name.compare(name.size() - suffix, sizeof kTemporarySuffix - 1, kTemporarySuffix) == 0 &&
         whose(name.substr(0, name.size() - suffix));
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(const std::string& name)>& whose) {
  RemoveStaleFiles(folder, [&whose](const std::string& name) { return TemporaryOf(name, whose); });
}

void RemoveStaleFiles(const std::string& folder,
                      const std::function<bool(const std::string& name)>& leftover) {
  // Nothing is removed in a folder that another user's link leads to.
  std::string resolved;
  if (!ResolveOwnLinks(folder.empty() ? "." : folder, resolved)) return;
  const int fd = OpenFolderNoLinks(resolved);
  if (fd < 0) return;
  RemoveStaleFilesIn(fd, leftover);
  ::close(fd);
}

namespace {

// Removes the temporaries that killed writers left of the file of the folder.
void RemoveStaleTemporariesOf(int folder, const std::string& file) {
  RemoveStaleFilesIn(folder, [&file](const std::string& name) {
    return TemporaryOf(name, [&file](const std::string& of) { return of == file; });
  });
}

// A file with no name in the folder, open for writing and locked, as CreateNamedIn makes a
// named one. -1 with errno EOPNOTSUPP where the folder's file system makes no such file or
// the system gives no way to name it later (no /proc); with another errno where the folder
// takes no file.
int CreateUnnamedIn(int folder) {
  if (::access("/proc/self/fd", F_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A kernel without such files takes the flags for a folder opened for writing.
    if (errno == EISDIR) errno = EOPNOTSUPP;
    return -1;
  }
  ::flock(fd, LOCK_EX);
  return fd;
}

// Letters and digits at random, at most 32.
std::string RandomLetters(std::size_t count) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[32] = {};
  count = std::min(count, sizeof bytes);
  if (::getrandom(bytes, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
    // Without the kernel's randomness the clock, the process and a count make the letters.
    static unsigned long long drawn = 0;
    unsigned long long seed = static_cast<unsigned long long>(std::time(nullptr)) ^
                              (static_cast<unsigned long long>(::getpid()) << 32) ^ ++drawn;
    for (std::size_t i = 0; i < count; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      bytes[i] = static_cast<unsigned char>(seed >> 33);
    }
  }
  std::string out(count, 'X');
  for (std::size_t i = 0; i < count; ++i) out[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
  return out;
}

// A temporary name of the file: the file's name, kTemporarySuffix and letters at random.
std::string TemporaryName(const std::string& file) {
  return file + kTemporarySuffix + RandomLetters(kTemporaryRandom);
}

// Makes a new temporary of the file in the folder, open for writing (mode 0600) and locked
// for as long as it stays open: its descriptor and *name, or -1 with errno set.
int CreateNamedIn(int folder, const std::string& file, std::string* name) {
  for (int tries = 0; tries < 100; ++tries) {
    *name = TemporaryName(file);
    const int fd =
        ::openat(folder, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX);  // a fresh file: nobody else holds it
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Gives the whole file that CreateUnnamedIn made the name of the file of the folder: a
// missing file takes it at once; one that is there (or came meanwhile) is replaced by a
// rename from a temporary name beside it, which stands for the time of two calls. False
// with errno set when the file stays nameless.
bool PutUnnamedInPlace(int fd, int folder, const std::string& file, bool exists) {
  // The system's name of the open file links it for any user; an empty path with
  // AT_EMPTY_PATH would need a privilege the operator lacks.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const auto link = [&self, folder](const std::string& name) {
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  if (!exists) {
    if (link(file)) return true;
    if (errno != EEXIST) return false;
  }
  for (int tries = 0; tries < 100; ++tries) {
    const std::string name = TemporaryName(file);
    if (!link(name)) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (::renameat(folder, name.c_str(), folder, file.c_str()) == 0) return true;
    const int code = errno;
    ::unlinkat(folder, name.c_str(), 0);
    errno = code;
    return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

int CreateTemporaryBeside(const std::string& target, std::string* name, std::string* reason,
                          int* kept) {
  std::string file;
  int folder = -1;
  if (AnotherUsersLink(target))
    errno = EPERM;
  else
    folder = OpenFolderOfFile(target, &file);
  if (folder < 0) {
    const int code = errno;
    if (reason) *reason = code == EPERM ? AnotherUsersLinkText() : ReasonText(code);
    errno = code;
    return -1;
  }
  RemoveStaleTemporariesOf(folder, file);
  std::string made;
  const int fd = CreateNamedIn(folder, file, &made);
  const int code = errno;
  if (kept && fd >= 0)
    *kept = folder;
  else
    ::close(folder);
  if (fd < 0) {
    if (reason) *reason = ReasonText(code);
    errno = code;
    return -1;
  }
  *name = target.substr(0, target.size() - file.size()) + made;
  return fd;
}

mode_t CreationMode(mode_t mode) {
  // The kernel tells the umask without changing it; only where it does not is the umask
  // read by setting it (and back at once).
  mode_t mask = 0;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (!known && std::fgets(line, sizeof line, status))
      known = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    mask = static_cast<mode_t>(value);
  }
  if (!known) {
    mask = ::umask(022);
    ::umask(mask);
  }
  return mode & ~mask & 07777;
}

mode_t DataFileMode(const std::string& folder) {
  struct stat st {};
  return DataFileModeOfFolder(::stat(folder.c_str(), &st) == 0 ? st.st_mode : 0);
}

mode_t DataFileModeOfFolder(mode_t folderMode) { return (folderMode & S_IWGRP) ? 0660 : 0600; }

mode_t DataFileModeOfFile(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return DataFileMode(slash == std::string::npos ? "." : path.substr(0, slash + 1));
}

bool GiveDataFileMode(const std::string& path) {
  return GiveDataFileMode(path, DataFileModeOfFile(path));
}

bool GiveDataFileMode(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool given = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     (st.st_uid == ::geteuid() || ::geteuid() == 0) &&
                     ((st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0);
  ::close(fd);
  return given;
}

std::string NotRegularFileText() {
  return LookupText("TextNotRegularFile", "это не обычный файл");
}

std::string AnotherUsersLinkText() {
  return LookupText("TextAnotherUsersLink", "это ссылка, которую сделал другой пользователь");
}

std::string FileOverLimitText() {
  return LookupText("TextFileOverLimit",
                    "файл больше наибольшего размера, который читает программа");
}

int OpenRegularFile(const std::string& path, int flags, mode_t mode, std::string* reason) {
  const bool writes = (flags & O_ACCMODE) != O_RDONLY;
  std::string target = path;
  if (writes && !ResolveOwnLinks(path, target)) {
    if (reason) *reason = AnotherUsersLinkText();
    errno = EPERM;
    return -1;
  }
  // A FIFO opened without waiting: for reading at once, for writing it fails (ENXIO)
  // while nobody reads it. The links are resolved: the last name is taken as it is, in the
  // folder looked at.
  std::string file = target;
  const int folder = writes ? OpenFolderOfFile(target, &file) : AT_FDCWD;
  const int how = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (writes ? O_NOFOLLOW : 0);
  const int fd = folder == -1 ? -1 : ::openat(folder, file.c_str(), how, mode);
  struct stat st {};
  if (fd < 0) {
    const int code = errno;
    if (reason) {
      if (folder == -1)
        *reason = code == EPERM ? AnotherUsersLinkText() : ReasonText(code);
      else if (code != ENOENT && ::fstatat(folder, file.c_str(), &st, 0) == 0 &&
               !S_ISREG(st.st_mode))
        *reason = NotRegularFileText();
      else
        *reason = ReasonText(code);
    }
    if (folder >= 0) ::close(folder);
    errno = code;
    return -1;
  }
  if (folder >= 0) ::close(folder);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (reason) *reason = NotRegularFileText();
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool ReadFileBytes(const std::string& path, std::string& out, std::string* error,
                   std::size_t limit) {
  out.clear();
  // Whatever is in the file's place (a FIFO, a device) is opened without waiting for a
  // peer, and only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    SetError(error, LookupText("TextFileCannotOpen", "Не удалось открыть файл"), path);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error)
      *error = LookupText("TextFileCannotOpen", "Не удалось открыть файл") + " " + path + ": " +
               NotRegularFileText();
    ::close(fd);
    return false;
  }
  const auto overLimit = [&] {
    if (error)
      *error = LookupText("MessageCannotReadFile", "Не удалось прочитать файл") + " " + path +
               ": " + FileOverLimitText();
    ::close(fd);
    out.clear();
    out.shrink_to_fit();
    return false;
  };
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return overLimit();
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, LookupText("MessageCannotReadFile", "Не удалось прочитать файл"), path);
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same bound.
    if (static_cast<std::size_t>(n) > limit - out.size()) return overLimit();
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool ReadFileStamp(const std::string& path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NoRegularFileAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool ResolveOwnLinks(const std::string& path, std::string& target) {
  // Every name on the way is looked at, one lstat each: a folder that another user made a
  // link leads a write as far astray as a file that is one. The names walked so far are
  // no links, so ".." after them is the name before.
  std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
  std::vector<std::string> rest;  // the names still to walk, the next one last
  const auto push = [&rest](const std::string& names) {
    std::size_t end = names.size();
    while (end > 0) {
      const std::size_t slash = names.find_last_of('/', end - 1);
      const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
      if (end > begin) rest.push_back(names.substr(begin, end - begin));
      if (slash == std::string::npos) break;
      end = slash;
    }
  };
  const auto join = [](const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
  };
  push(path);
  // As many hops as the system itself follows before it gives up (ELOOP).
  int hops = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      const std::size_t slash = resolved.find_last_of('/');
      const std::string last = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
      if (resolved.empty() || last == "..")
        resolved = join(resolved, name);
      else if (resolved != "/")
        resolved = slash == std::string::npos ? "" : resolved.substr(0, slash == 0 ? 1 : slash);
      continue;
    }
    const std::string next = join(resolved, name);
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      // Nothing beyond a missing name is there to follow.
      resolved = next;
      while (!rest.empty()) {
        resolved = join(resolved, rest.back());
        rest.pop_back();
      }
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = next;
      continue;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
      target = next;
      return false;
    }
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(next.c_str(), buffer.data(), buffer.size());
    if (++hops > 40 || n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) {
      resolved = next;  // the system fails on it as it is
      continue;
    }
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    if (link[0] == '/') resolved = "/";
    push(link);
  }
  target = resolved.empty() ? "." : resolved;
  return true;
}

bool AnotherUsersLink(const std::string& path) {
  std::string target;
  return !ResolveOwnLinks(path, target);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                     std::string* error, ForeignOwner foreign) {
  return WriteFileAtomic(
      path, [data](const FileChunkWriter& write) { return write(data); }, mode, error, foreign);
}

bool WriteFileAtomic(const std::string& path,
                     const std::function<bool(const FileChunkWriter&)>& produce, mode_t mode,
                     std::string* error, ForeignOwner foreign) {
  // A link is written through: its target is the file that is replaced. Every step takes
  // the folder looked at: one swapped for a link meanwhile gets nothing.
  std::string target, file;
  const bool own = ResolveOwnLinks(path, target);
  const int folder = own ? OpenFolderOfFile(target, &file) : -1;
  if (!own || (folder < 0 && errno == EPERM)) {
    if (error)
      *error = LookupText("TextFileCannotWrite", "Не удалось записать файл") + " " + path + ": " +
               AnotherUsersLinkText();
    errno = EPERM;
    return false;
  }
  if (folder < 0) {
    SetError(error, LookupText("TextFileCannotCreateTemporary",
                               "Не удалось создать временный файл для"),
             path);
    return false;
  }
  struct stat old {};
  const bool exists = ::fstatat(folder, file.c_str(), &old, 0) == 0;
  // The data goes to a file of the folder that has no name until it is whole, so a writer
  // killed meanwhile leaves nothing; only where the folder's file system makes no such file
  // does it go to a named temporary, which the file's next write removes once no writer
  // holds it.
  std::string name;
  int fd = CreateUnnamedIn(folder);
  const bool unnamed = fd >= 0;
  const bool named = !unnamed && errno == EOPNOTSUPP;
  // The temporaries that killed writers of an earlier build, or of such a file system, left
  // of the file go first.
  if (unnamed || named) RemoveStaleTemporariesOf(folder, file);
  if (named) fd = CreateNamedIn(folder, file, &name);
  if (fd < 0) {
    SetError(error, LookupText("TextFileCannotCreateTemporary",
                               "Не удалось создать временный файл для"),
             path);
    ::close(folder);
    return false;
  }
  bool ok = true;
  const FileChunkWriter write = [&](std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (ok && left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return ok;
  };
  ok = produce(write) && ok;
  if (!ok) SetError(error, LookupText("TextFileCannotWrite", "Не удалось записать файл"), path);
  // The file that is replaced keeps its mode and owner, and a new one gets what the umask
  // leaves; a file of an installation's users (no access for others: DataFileMode) gets
  // exactly its mode, new or replaced, whatever the umask and an older writer left.
  const mode_t given = (mode & 07) == 0      ? mode & 07777
                       : exists               ? old.st_mode & 07777
                                              : CreationMode(mode);
  if (ok && ::fchmod(fd, given) != 0) {
    ok = false;
    SetError(error, LookupText("TextFileCannotSetMode",
                               "Не удалось задать права доступа файла"),
             path);
  }
  struct stat made {};
  if (ok && exists && ::fstat(fd, &made) == 0 &&
      (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // The file becomes the user's own: the rights it gave others stay, a set-id bit of
      // another owner does not.
      const bool take =
          errno == EPERM &&
          (foreign == ForeignOwner::Take ||
           (foreign == ForeignOwner::TakeInWritingGroup && (old.st_mode & S_IWGRP) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0));
      if (!take || ::fchmod(fd, given & 0777) != 0) {
        ok = false;
        SetError(error, LookupText("TextFileCannotKeepOwner",
                                   "Не удалось сохранить владельца файла"),
                 path);
      }
    } else if (::fchmod(fd, given) != 0) {
      // A change of owner clears the set-id bits.
      ok = false;
      SetError(error, LookupText("TextFileCannotSetMode",
                                 "Не удалось задать права доступа файла"),
               path);
    }
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    SetError(error, LookupText("TextFileCannotWrite", "Не удалось записать файл"), path);
  }
  if (unnamed) {
    // The whole file takes the target's name: a new one at once, an old one is replaced by a
    // rename from a name of its own that lasts two calls.
    if (ok && !PutUnnamedInPlace(fd, folder, file, exists)) {
      ok = false;
      SetError(error, LookupText("TextFileCannotReplace", "Не удалось заменить файл"), path);
    }
    ::close(fd);
    ::close(folder);
    return ok;
  }
  // The temporary stays open, and so locked, until it has the file's name: a sweep of the
  // temporaries that killed writers left, at another start meanwhile, leaves it. The data is
  // on the disk already (fsync).
  if (ok && ::renameat(folder, name.c_str(), folder, file.c_str()) != 0) {
    ok = false;
    SetError(error, LookupText("TextFileCannotReplace", "Не удалось заменить файл"), path);
  }
  if (!ok) ::unlinkat(folder, name.c_str(), 0);
  ::close(fd);
  ::close(folder);
  return ok;
}

bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error) {
  std::string data;
  if (!ReadFileBytes(from, data, error)) return false;
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || static_cast<std::size_t>(st.st_size) != data.size()) {
    if (error) *error = IncompleteCopyText(from);
    return false;
  }
  // What the umask leaves of the source's mode, as a new file of that mode would get.
  return WriteFileAtomic(to, data, CreationMode(st.st_mode & 07777), error);
}

}  // namespace platform
