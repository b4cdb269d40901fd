#include "gui/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"

namespace gui {

namespace {

// True when the folder is the user's own: a folder (no link to one), of this user, that
// nobody else may enter (0700). Made when missing.
bool OwnFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 07777) == 0700;
}

}  // namespace

QString InstanceFolder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  // Another user may have made the folder of this name first (with a FIFO under the
  // lock's name): it is not used. The next name that is, or can be made, the user's own
  // takes its place, the same at every start.
  const std::string base =
      (QDir::tempPath() + "/KorvanLodex-" + QString::number(getuid())).toStdString();
  for (int next = 0; next < 100; ++next) {
    const std::string folder = next == 0 ? base : base + "-" + std::to_string(next);
    if (OwnFolder(folder)) return QString::fromStdString(folder);
  }
  // Every one of them taken: a fresh folder for this start.
  std::string fresh = base + "-XXXXXX";
  if (::mkdtemp(fresh.data())) return QString::fromStdString(fresh);
  return QString::fromStdString(base);
}

QString InstanceLockPath(const QString& folder) { return folder + "/KorvanLodex.lock"; }

std::string InstallationLockPath(const std::string& programFolder) {
  return platform::JoinPath(programFolder, "KorvanLodex.lock");
}

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

// The lock file is the installation's (platform::DataFileMode): its owner's, and its
// group's in a group's installation, so that the program of each of its users holds it
// shared and each of them can take it alone, and nobody else can open it to hold it. It has
// the folder's group. A file of the user's own (any, for root) gets that mode whatever an
// earlier build or the umask gave it.
void GiveLockFileMode(int fd, const std::string& programFolder) {
  struct stat folder {};
  if (::stat(programFolder.c_str(), &folder) != 0) folder.st_mode = 0;
  struct stat file {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) ||
      (file.st_uid != ::geteuid() && ::geteuid() != 0))
    return;
  // A user who is no member of the folder's group keeps the file in a group of his own.
  if ((folder.st_mode & 0020) && file.st_gid != folder.st_gid)
    (void)!::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
  const mode_t mode = platform::DataFileModeOfFolder(folder.st_mode);
  if ((file.st_mode & 07777) != mode) ::fchmod(fd, mode);
}

// A lock file that an earlier build made read-only opened for writing by its owner, who
// gives it the mode a new one gets. -1 with errno EACCES for any other user.
int OpenOwnLockFileForWriting(const std::string& path, const std::string& programFolder) {
  const int fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
  struct stat st {};
  const bool own = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   st.st_uid == ::geteuid() && (st.st_mode & 0200) == 0;
  if (own) GiveLockFileMode(fd, programFolder);
  if (fd >= 0) ::close(fd);
  if (!own) {
    errno = EACCES;
    return -1;
  }
  return ::open(path.c_str(), O_RDWR | kOpenFlags);
}

struct OpenedLockFile {
  int fd = -1;
  InstallationLock::Outcome failure = InstallationLock::Outcome::CannotOpen;
  int error = 0;
};

// The lock file opened without waiting on what is in its place, for writing when the lock
// is to be taken alone (only then the lock needs it) and for reading otherwise; made first
// when missing. Only a regular file is kept open.
OpenedLockFile OpenLockFile(const std::string& programFolder, bool forWriting) {
  const int access = forWriting ? O_RDWR : O_RDONLY;
  OpenedLockFile opened;
  // A link another user put in its place is not followed: the file it leads to would be
  // locked, and given the lock file's mode and group. The user's own link is, to its end.
  std::string path;
  if (!platform::ResolveOwnLinks(InstallationLockPath(programFolder), path)) {
    opened.failure = InstallationLock::Outcome::AnotherUsersLink;
    opened.error = EPERM;
    return opened;
  }
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), access | kOpenFlags);
    if (fd < 0 && errno == EACCES && forWriting) fd = OpenOwnLockFileForWriting(path, programFolder);
    if (fd >= 0 || errno != ENOENT) break;
    // A link to nothing is not followed to make a file elsewhere.
    if (path != InstallationLockPath(programFolder)) break;
    fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | kOpenFlags, 0600);
    if (fd >= 0)
      GiveLockFileMode(fd, programFolder);
    else if (errno != EEXIST)
      break;
    // Else another process made it meanwhile: it is opened again.
    if (fd < 0) errno = ENOENT;
  }
  struct stat st {};
  if (fd < 0) {
    opened.error = errno;
    // A FIFO in its place cannot be opened for writing while nobody reads it.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      opened.failure = InstallationLock::Outcome::NotRegularFile;
    return opened;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    opened.failure = InstallationLock::Outcome::NotRegularFile;
    return opened;
  }
  GiveLockFileMode(fd, programFolder);
  opened.fd = fd;
  return opened;
}

}  // namespace

bool MakeInstallationLockFile(const std::string& programFolder) {
  const OpenedLockFile opened = OpenLockFile(programFolder, false);
  if (opened.fd < 0) return false;
  ::close(opened.fd);
  return true;
}

InstallationLock::InstallationLock(const std::string& programFolder, Mode mode) {
  const bool alone = mode == Mode::Exclusive;
  const OpenedLockFile opened = OpenLockFile(programFolder, alone);
  if (opened.fd < 0) {
    outcome_ = opened.failure;
    error_ = opened.error;
    return;
  }
  // A lock of the open file description: the file open for reading takes only the shared
  // one, and locks of one process conflict as those of two do.
  struct flock lock {};
  lock.l_type = alone ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  int r;
  do r = ::fcntl(opened.fd, F_OFD_SETLK, &lock);
  while (r != 0 && errno == EINTR);
  // A program of an earlier build holds the file's flock shared instead.
  if (r == 0 && alone) {
    do r = ::flock(opened.fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
  }
  if (r == 0) {
    fd_ = opened.fd;
    outcome_ = Outcome::Taken;
    return;
  }
  outcome_ = errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES ? Outcome::HeldElsewhere
                                                                       : Outcome::CannotOpen;
  error_ = errno;
  ::close(opened.fd);
}

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The value of a line "<key>\t..." of a process's status file ("" when there is none).
std::string StatusValue(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) {
      std::istringstream values(line.substr(key.size() + 1));
      std::string value;
      values >> value;
      return value;
    }
  return {};
}

std::string UserName(const std::string& uid) {
  char* end = nullptr;
  const unsigned long number = std::strtoul(uid.c_str(), &end, 10);
  if (uid.empty() || *end) return uid;
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(static_cast<uid_t>(number), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found)
    return found->pw_name;
  return uid;
}

}  // namespace

std::vector<InstallationLockHolder> InstallationLockHolders(const std::string& programFolder) {
  std::vector<InstallationLockHolder> holders;
  struct stat file {};
  if (::stat(InstallationLockPath(programFolder).c_str(), &file) != 0) return holders;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiting lock has "->" after the
  // number and holds nothing.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, type, advisory, access, pid, place;
    fields >> number >> type;
    if (type == "->") continue;
    fields >> advisory >> access >> pid >> place;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 ||
        major != ::major(file.st_dev) || minor != ::minor(file.st_dev) || inode != file.st_ino)
      continue;
    InstallationLockHolder holder;
    if (type == "OFDLCK") {
      holder.kind = access == "READ" ? InstallationLockHolder::Kind::Program
                                     : InstallationLockHolder::Kind::Installer;
    } else {
      holder.pid = std::atoi(pid.c_str());
      std::ifstream comm("/proc/" + pid + "/comm");
      std::getline(comm, holder.name);
      holder.user = UserName(StatusValue(holder.pid, "Uid"));
    }
    holders.push_back(holder);
  }
  return holders;
}

}  // namespace gui
