#pragma once
// Where the main program keeps its single-instance lock: the lock file tells every program
// of the system whether KorvanLodex runs for this user (and so holds its database). The
// lock of an installation tells the same of every user who runs its program folder.
#include <QString>
#include <string>
#include <vector>

namespace gui {

// The user's runtime folder ($XDG_RUNTIME_DIR), or a folder of this user's own under the
// temporary folder.
QString InstanceFolder();

// The lock file of the main program in a folder.
QString InstanceLockPath(const QString& folder);

// The lock file of an installation: "KorvanLodex.lock" of its program folder.
std::string InstallationLockPath(const std::string& programFolder);

// Makes the lock file of a program folder when it lacks one, with the installation's mode
// (platform::DataFileMode of the folder, whatever the umask): its owner, and in a group's
// installation each member, can take the lock as the program or as the installer, and no
// other user can open it.
// False when the file is not there and cannot be made, or is not a regular file.
bool MakeInstallationLockFile(const std::string& programFolder);

// What holds the lock of an installation, as far as the system tells (/proc/locks): a
// process that holds the file's flock or a lock of its process (its number, name and
// user), or a lock of an open file, which names no process: shared, a running program of
// the installation; alone, an installer at work.
struct InstallationLockHolder {
  enum class Kind { Process, Program, Installer };
  Kind kind = Kind::Process;
  int pid = 0;
  std::string name;  // of the process
  std::string user;  // the name of the process's user (its number where it has none)
};
std::vector<InstallationLockHolder> InstallationLockHolders(const std::string& programFolder);

// The lock of an installation, taken without waiting and held while the object lives:
// every running main program holds it shared, the installer alone while it backs up,
// copies or replaces the installation. It is a lock of the open file (not of the process),
// so it sees the processes of every user and goes with the process that held it: a file
// left by a program that crashed blocks nothing. Only the installation's users may open
// the file (its owner, and the members of a group's installation): no other user can hold
// its lock, nor its flock, to keep the installer out or the program from starting. The
// lock alone needs the file open for writing. The file is
// opened without waiting (a FIFO or a device in its place blocks nothing) and taken only
// when it is a regular file. A missing file is made first. Taken alone, it also takes the
// file's flock alone, which the programs of earlier builds hold shared.
class InstallationLock {
 public:
  enum class Mode { Shared, Exclusive };
  enum class Outcome { Taken, HeldElsewhere, NotRegularFile, AnotherUsersLink, CannotOpen };
  InstallationLock(const std::string& programFolder, Mode mode);
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

  Outcome Result() const { return outcome_; }
  bool Taken() const { return outcome_ == Outcome::Taken; }
  // Another process holds the lock in a way this one's cannot go with.
  bool HeldElsewhere() const { return outcome_ == Outcome::HeldElsewhere; }
  // Why the file could not be opened (an errno value), with Outcome::CannotOpen.
  int OpenError() const { return error_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::CannotOpen;
  int error_ = 0;
};

}  // namespace gui
