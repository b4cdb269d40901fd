#pragma once
// Where the main program keeps its single-instance lock: the lock file tells every program
// of the system whether KorvanLodex runs for this user (and so holds its database). The
// lock of an installation tells the same of every user who runs its program folder.
#include <QString>
#include <string>

namespace gui {

// The user's runtime folder ($XDG_RUNTIME_DIR), or a folder of this user's own under the
// temporary folder.
QString InstanceFolder();

// The lock file of the main program in a folder.
QString InstanceLockPath(const QString& folder);

// The lock file of an installation: "KorvanLodex.lock" of its program folder.
std::string InstallationLockPath(const std::string& programFolder);

// Makes the lock file of a program folder when it lacks one, readable to every user who
// may enter the folder (whatever the umask), so that each of them can take the lock.
// False when the file is not there and cannot be made.
bool MakeInstallationLockFile(const std::string& programFolder);

// The lock of an installation, taken without waiting and held while the object lives:
// every running main program holds it shared, the installer alone while it backs up,
// copies or replaces the installation. It is a lock of the open file (flock), so it sees
// the processes of every user and goes with the process that held it: a file left by a
// program that crashed blocks nothing. A missing file is made first.
class InstallationLock {
 public:
  enum class Mode { Shared, Exclusive };
  InstallationLock(const std::string& programFolder, Mode mode);
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  bool Taken() const { return fd_ >= 0; }
  // Another process holds the lock in a way this one's cannot go with.
  bool HeldElsewhere() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace gui
