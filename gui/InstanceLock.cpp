#include "gui/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "platform/ProgramFolder.h"

namespace gui {

QString InstanceFolder() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  QString folder = QDir::tempPath() + "/KorvanLodex-" + QString::number(getuid());
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return folder;
}

QString InstanceLockPath(const QString& folder) { return folder + "/KorvanLodex.lock"; }

std::string InstallationLockPath(const std::string& programFolder) {
  return platform::JoinPath(programFolder, "KorvanLodex.lock");
}

namespace {

// The lock file opened for reading (all a lock needs), made first when missing.
int OpenLockFile(const std::string& programFolder) {
  const std::string path = InstallationLockPath(programFolder);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (made >= 0) {
      ::fchmod(made, 0444);  // the umask does not close it to the other users
      return made;
    }
    if (errno != EEXIST) return -1;  // else another process made it meanwhile
  }
  return -1;
}

}  // namespace

bool MakeInstallationLockFile(const std::string& programFolder) {
  const int fd = OpenLockFile(programFolder);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

InstallationLock::InstallationLock(const std::string& programFolder, Mode mode) {
  const int fd = OpenLockFile(programFolder);
  if (fd < 0) return;
  const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int r;
  do r = ::flock(fd, operation);
  while (r != 0 && errno == EINTR);
  if (r == 0) {
    fd_ = fd;
    return;
  }
  held_ = errno == EWOULDBLOCK;
  ::close(fd);
}

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace gui
