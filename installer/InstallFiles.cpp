#include "installer/InstallFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QLockFile>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "gui/InstanceLock.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "platform/TextCodec.h"
#include "records/Backup.h"
#include "records/Database.h"

namespace installer {
namespace fs = std::filesystem;

namespace {

const char kCannotOpen[] = "Не могу открыть каталог ";
const char kCannotCopy[] = "Не могу скопировать файл ";
const char kNotSortedOut[] = "папка прерванной установки не разобрана";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string WithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A folder is a folder whatever else its entry says; links to files count as files.
bool IsFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec) && !entry.is_symlink(ec);
}

// The sum of the file sizes below a folder; false at a folder that cannot be read.
bool AddTreeSize(const fs::path& folder, std::uint64_t& total) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    platform::ShowErrorMessage(kCannotOpen + folder.string());
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (IsFolder(*it)) {
      if (!AddTreeSize(it->path(), total)) return false;
    } else if (it->is_regular_file(ec)) {
      const std::uintmax_t size = it->file_size(ec);
      if (!ec) total += size;
    }
  }
  if (ec) {
    platform::ShowErrorMessage(kCannotOpen + folder.string());
    return false;
  }
  return true;
}

// The files of an installation that are the operator's, never the release's: the
// database folder and the settings of where the database is and of the languages.
bool IsOperatorsFile(const fs::path& relative) {
  const std::string first = relative.begin()->string();
  return first == "Db" || relative == "Database.cfg" || relative == "Languages.cfg";
}

// The files of an installation that its users' programs write: the database folder and
// the files of platform::kInstallationFiles, for the installation's users alone.
bool IsDataFile(const fs::path& relative) {
  if (relative.begin()->string() == "Db") return true;
  for (const char* name : platform::kInstallationFiles)
    if (relative == name) return true;
  return false;
}

// The lock file of the installation, as a name of its tree.
const fs::path kLockFile = fs::path(gui::InstallationLockPath("")).filename();

// The dumps the program writes of its last exchanges with the viewer library: private to
// the user whose program wrote them, and nothing the next release reads.
bool IsRunTimeDump(const fs::path& relative) {
  for (const char* name : {"KL_Cmd_Buffer.tst", "KL_Data_Buffer.tst", "Answer_DLL.tst",
                           "Send_To_DLL.tst", "KL_GetFileBuffer.tst"})
    if (relative == name) return true;
  return false;
}

// The files the installation writes into the new tree: the merged settings, the viewer's
// files and "UnLodex.dat".
bool IsWrittenByInstallation(const fs::path& relative) {
  for (const char* name : {"Interface.cfg", "Tables.cfg", "Forms.cfg", "Templ.cfg", "UnLodex.dat"})
    if (relative == name) return true;
  return false;
}

// Why a file that the installation reads and writes anew cannot be taken over (none when it
// can): what another member of a group's installation may have put in its place, a link
// into the files of the user who upgrades, a FIFO or a device, a file too large to read.
std::string WhyNotRewritable(const fs::path& relative, const std::string& path) {
  if (!IsWrittenByInstallation(relative)) return {};
  struct stat st {};
  if (platform::AnotherUsersLink(path)) return platform::AnotherUsersLinkText();
  if (platform::NoRegularFileAt(path)) return platform::NotRegularFileText();
  if (::stat(path.c_str(), &st) == 0 &&
      static_cast<std::uint64_t>(st.st_size) > platform::kWholeFileLimit)
    return platform::FileOverLimitText();
  return {};
}

// True when the entry is a file of another user and the installer is not root, who alone
// can give a rewritten file its old owner back.
bool IsAnotherUsersFile(const fs::directory_entry& entry) {
  struct stat st {};
  return ::geteuid() != 0 && ::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid != ::geteuid();
}

// Copies the regular file `from` into a new file `to`, made by this call and never reached
// through a name that was there (something in its place fails the call); `finish` gives
// the copy its mode and group from the source's status. A link in the place of `from` is
// followed only where `followLink`.
using FinishCopy = std::function<bool(int copy, const struct stat& source)>;
bool CopyIntoNewFile(const fs::path& from, const fs::path& to, bool followLink,
                     const FinishCopy& finish, std::error_code& failed) {
  const auto fail = [&](int code) {
    failed = {code, std::generic_category()};
    return false;
  };
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                          (followLink ? 0 : O_NOFOLLOW));
  if (in < 0) return fail(errno);
  struct stat source {};
  if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
    const int code = S_ISREG(source.st_mode) ? errno : EINVAL;
    ::close(in);
    return fail(code);
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int code = errno;
    ::close(in);
    return fail(code);
  }
  std::vector<char> buffer(1 << 20);
  int code = 0;
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) code = errno;
      break;
    }
    for (const char* p = buffer.data(); n > 0 && code == 0;) {
      const ssize_t written = ::write(out, p, static_cast<std::size_t>(n));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        code = written < 0 ? errno : EIO;
      } else {
        p += written;
        n -= written;
      }
    }
    if (code != 0) break;
  }
  if (code == 0 && finish && !finish(out, source)) code = errno ? errno : EPERM;
  if (::close(out) != 0 && code == 0) code = errno;
  ::close(in);
  if (code == 0) return true;
  ::unlink(to.c_str());
  return fail(code);
}

// A file copied as the user's own, with the access bits of the source and its group where
// the user is a member of it; a link in its place is not followed.
void CopyAsOwnFile(const fs::path& from, const fs::path& to, std::error_code& failed) {
  const FinishCopy ownersMode = [](int copy, const struct stat& old) {
    if (::fchown(copy, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // A group the user is not in: the copy keeps the group it was made with.
    }
    return ::fchmod(copy, old.st_mode & 0777) == 0;
  };
  CopyIntoNewFile(from, to, false, ownersMode, failed);
}

// True when the entry is a regular file of another user that lets more users at it than
// `mode` does (an earlier build left it so); a link to it cannot be given that mode.
bool IsAnotherUsersOpenFile(const fs::directory_entry& entry, mode_t mode) {
  struct stat st {};
  return IsAnotherUsersFile(entry) && ::lstat(entry.path().c_str(), &st) == 0 &&
         (st.st_mode & 0777 & ~mode) != 0;
}

// Left in the old tree while it lies aside: the new tree holds all of its records. It
// holds a token that the new tree holds in kReplaces until the old tree is gone, so that
// the mark is taken at its word only beside the installation that was made from it.
const char kSuperseded[] = ".superseded";
const char kReplaces[] = ".replaces";

TreeStepHook& StepHook() {
  static TreeStepHook hook;
  return hook;
}

// A step that moves a whole tree, unless a test's stand-in fails it (errno EIO).
bool AllowStep(TreeStep step) {
  if (StepHook() && !StepHook()(step)) {
    errno = EIO;
    return false;
  }
  return true;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

std::string Reason(const fs::path& path, const std::error_code& ec) {
  return kCannotCopy + path.string() + ": " + ec.message();
}

// Whose a leftover of another user is, to follow the text that names it: " (оставил
// пользователь NAME)"; empty for the user's own.
std::string LeftBy(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid()) return {};
  std::string name = std::to_string(st.st_uid);
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    name = found->pw_name;
  return " (оставил пользователь " + name + ")";
}

// The list of files still to import that each user's program keeps in the installation.
const char kSaveList[] = "SaveList.lst";

// The list of files to import of a tree that goes (`from`) meets the list of the tree that
// stays (`to`): it takes the place of none, or both become one there, the files of the list
// in place first and then those only the other names, each once, so that no file of either
// is dropped. True when `from` holds no other list any more; false, with the reason naming
// the list that cannot be read (another member's closed to the user) and its owner, when
// one cannot: `from`'s stays where it is, for that member's installer.
bool MeetLists(const fs::path& from, const fs::path& to, std::string* error) {
  const fs::path other = from / kSaveList, kept = to / kSaveList;
  std::error_code ec;
  if (!IsRealFolder(to) || !fs::is_regular_file(fs::symlink_status(other, ec))) return true;
  if (fs::equivalent(other, kept, ec)) return true;
  if (!Exists(kept)) {
    if (::renameat2(AT_FDCWD, other.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno == EINVAL && ::rename(other.c_str(), kept.c_str()) == 0) return true;
    if (errno != EEXIST) return Fail(error, Reason(other, {errno, std::generic_category()}));
  }
  const auto read = [error](const fs::path& list, std::string& text) {
    std::string why;
    return platform::ReadFileBytes(list.string(), text, &why) ||
           Fail(error, kCannotCopy + list.string() + ": " + why + LeftBy(list));
  };
  std::string otherText, keptText;
  if (!read(other, otherText) || !read(kept, keptText)) return false;
  auto lines = [](std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return platform::SplitLines(text);
  };
  std::vector<std::string> list = lines(keptText);
  std::set<std::string> listed(list.begin(), list.end());
  bool more = false;
  for (std::string& line : lines(otherText))
    if (!line.empty() && listed.insert(line).second) {
      list.push_back(std::move(line));
      more = true;
    }
  if (more) {
    std::string text;
    for (const std::string& line : list) text += line + "\r\n";
    if (!platform::WriteFileAtomic(kept.string(), text, platform::DataFileModeOfFile(kept.string()),
                                   error, platform::ForeignOwner::Take))
      return false;
  }
  fs::remove(other, ec);
  return true;
}

// True when two paths hold the same bytes (or are the same file).
bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::vector<char> x(1 << 16), y(1 << 16);
  while (first && second) {
    first.read(x.data(), std::streamsize(x.size()));
    second.read(y.data(), std::streamsize(y.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
      return false;
  }
  return first.eof() && second.eof();
}

// The mode, group and access lists of one folder given to another (the owner too where
// root installs), so that a replaced folder is as open or closed as the one it replaces.
bool KeepFolderAttributes(const fs::path& from, const fs::path& to, std::string* error) {
  struct stat old {};
  if (::stat(from.c_str(), &old) != 0) return true;
  const auto failed = [&] { return Fail(error, Reason(to, {errno, std::generic_category()})); };
  if (::chown(to.c_str(), ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0)
    return failed();
  if (::chmod(to.c_str(), old.st_mode & 07777) != 0) return failed();
  for (const char* name : {"system.posix_acl_access", "system.posix_acl_default"}) {
    const ssize_t size = ::getxattr(from.c_str(), name, nullptr, 0);
    if (size <= 0) continue;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (read > 0 && ::setxattr(to.c_str(), name, value.data(), static_cast<std::size_t>(read), 0) != 0)
      return failed();
  }
  return true;
}

// Gives the folder's group the access its owner has (read, write and run) to every entry of
// the new tree that the installation made: the user's own files with no other link (a
// linked file is the old installation's and stays as it is), and its folders, which also
// pass their group on to what is made in them. The tree's own folder keeps its mode: it is
// opened last, once the tree is complete. In a group's installation every member runs the
// program and its libraries and every member's program writes the database and the
// settings, whatever the mode of the install medium's files and the umask of the member
// who installs.
void ShareWithGroup(const fs::path& tree) {
  const auto share = [](const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    mode_t mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode))
      mode |= S_ISGID | (mode & S_IRWXU) >> 3;
    else if (S_ISREG(st.st_mode) && st.st_nlink == 1)
      mode |= (mode & S_IRWXU) >> 3;
    if (mode != (st.st_mode & 07777)) ::chmod(path.c_str(), mode);
  };
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    share(it->path());
}

// Closes the files of the new tree that its users' programs write to users outside the
// installation: every file of the database folder (the database, its backups and undo
// copies), the database the tree uses wherever in the tree it lies, and the files of
// platform::kInstallationFiles get the installation's mode (the owner's, and the group's
// in a group's installation), whatever the medium's modes and the umask.
void CloseDataFiles(const fs::path& tree, const std::string& database, mode_t mode) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree / "Db", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    platform::GiveDataFileMode(it->path().string(), mode);
  if (database.rfind(tree.string() + "/", 0) == 0) platform::GiveDataFileMode(database, mode);
  for (const char* name : platform::kInstallationFiles)
    platform::GiveDataFileMode((tree / name).string(), mode);
}

// The database copied for the upgrade, with the mode and group of the live one.
bool CopyDatabase(const fs::path& from, const fs::path& to, std::string* error) {
  std::string reason;
  if (!records::CopyDatabaseFile(to.string(), from.string(), &reason))
    return Fail(error, kCannotCopy + from.string() + ": " + reason);
  struct stat old {};
  if (::stat(from.c_str(), &old) == 0 &&
      (::chown(to.c_str(), ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0 ||
       ::chmod(to.c_str(), old.st_mode & 07777) != 0))
    return Fail(error, Reason(to, {errno, std::generic_category()}));
  return true;
}

// The database the installation uses, as the file it is (none for one on a server).
using DatabaseFile = std::optional<platform::FileStamp>;

// True when the entry is the database file itself (a link to it is kept as a link).
bool IsDatabase(const fs::directory_entry& entry, const DatabaseFile& database) {
  std::error_code ec;
  platform::FileStamp stamp;
  return database && !entry.is_symlink(ec) &&
         platform::ReadFileStamp(entry.path().string(), stamp) &&
         stamp.device == database->device && stamp.inode == database->inode;
}

// Brings into the complete new copy what the old installation holds besides the release,
// leaving the old one as it is: the operator's files (in place of the shipped ones) and
// every entry the release does not ship (run-time files, the operator's own), except the
// program's dumps. Files are linked (copied where no link can be made), the database is
// copied so that the upgrade works on the copy, whatever its name and wherever in the tree
// it lies. A file the installation rewrites that is another user's (a member of the
// installation's group upgrades it) is copied as the user's own, so that its rewrite
// needs no change of owner; so is a file of operators' data that is another user's and
// open beyond `dataMode`, so that it can be given that mode, and another user's lock file
// open beyond it is left for a new one of the user's own. Another member's file that is
// closed to the user (written under a umask that shut the group out) can be neither
// linked nor read: it is noted, and moves into the new copy only just before the copy takes
// the installation's place (MoveClosedFiles), so that the member's program finds it where it
// looks until then. The folders that both trees hold are noted, so that the new ones can
// take the mode and group of the old ones once the new tree is complete.
struct CarriedOver {
  std::vector<fs::path> folders;  // held by both trees
  std::vector<fs::path> closed;   // another member's, closed to the user: to move last
  std::vector<fs::path> moved;    // moved out of the installed tree
};
bool CarryOver(const fs::path& old, const fs::path& copy, const fs::path& relative,
               const DatabaseFile& database, mode_t dataMode, CarriedOver& carried,
               std::string* error) {
  carried.folders.push_back(relative);
  std::error_code ec;
  for (fs::directory_iterator it(old / relative, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const fs::path entry = relative / it->path().filename();
    const fs::path target = copy / entry;
    if (entry == kSuperseded || entry == kReplaces || IsRunTimeDump(entry)) continue;
    if (const std::string why = WhyNotRewritable(entry, it->path().string()); !why.empty())
      return Fail(error, kCannotCopy + it->path().string() + ": " + why);
    if (IsFolder(*it) && IsRealFolder(target)) {
      if (!CarryOver(old, copy, entry, database, dataMode, carried, error)) return false;
      continue;
    }
    if (Exists(target) && !IsOperatorsFile(entry)) continue;
    if (entry == kLockFile && IsAnotherUsersOpenFile(*it, dataMode)) continue;
    std::error_code failed;
    fs::remove_all(target, failed);
    if (IsFolder(*it)) {
      if (fs::create_directory(target, failed);
          !failed && !CarryOver(old, copy, entry, database, dataMode, carried, error))
        return false;
    } else if (IsDatabase(*it, database)) {
      if (!CopyDatabase(it->path(), target, error)) return false;
    } else if ((IsWrittenByInstallation(entry) && IsAnotherUsersFile(*it)) ||
               (IsDataFile(entry) && IsAnotherUsersOpenFile(*it, dataMode))) {
      CopyAsOwnFile(it->path(), target, failed);
    } else {
      fs::create_hard_link(it->path(), target, failed);
      if (failed) {
        failed.clear();
        fs::copy(it->path(), target, fs::copy_options::copy_symlinks, failed);
      }
      if (failed == std::errc::permission_denied && IsAnotherUsersFile(*it)) {
        failed.clear();
        carried.closed.push_back(entry);
      }
    }
    if (failed) return Fail(error, Reason(it->path(), failed));
  }
  if (ec) return Fail(error, kCannotOpen + (old / relative).string() + ": " + ec.message());
  return true;
}

// Moves the entry `relative` of one tree into another where the other lacks it; a
// folder both hold is merged entry by entry.
bool MoveMissing(const fs::path& from, const fs::path& to, const fs::path& relative,
                 std::string* error) {
  std::error_code ec;
  if (!Exists(from / relative)) return true;
  if (!Exists(to / relative)) {
    fs::rename(from / relative, to / relative, ec);
    return !ec || Fail(error, Reason(from / relative, ec));
  }
  if (!IsRealFolder(from / relative) || !IsRealFolder(to / relative)) return true;
  for (fs::directory_iterator it(from / relative, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (!MoveMissing(from, to, relative / it->path().filename(), error)) return false;
  return !ec || Fail(error, kCannotOpen + (from / relative).string() + ": " + ec.message());
}

// Moves another member's files that the user can neither link nor read into the complete
// new copy, just before it takes the installation's place: each is out of its place for no
// longer than the copy takes to take it. Noted, so that they go back should it not.
void MoveClosedFiles(const fs::path& install, const fs::path& copy, CarriedOver& carried) {
  for (const fs::path& entry : carried.closed) {
    std::error_code ec;
    if (Exists(copy / entry)) continue;
    fs::rename(install / entry, copy / entry, ec);
    if (!ec) carried.moved.push_back(entry);
  }
}

// True when a tree holds a file of a database folder that the installation does not hold.
bool HoldsOwnDatabaseFiles(const fs::path& tree, const fs::path& install) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(tree / "Db", ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (IsFolder(*it)) continue;
    const fs::path kept = install / "Db" / fs::relative(it->path(), tree / "Db");
    if (!Exists(kept) || !SameContent(it->path(), kept)) return true;
  }
  // A folder that could not be read to its end may hold anything.
  return ec && ec != std::errc::no_such_file_or_directory;
}

// Removes a folder tree of ours, read-only folders in it too.
void RemoveTree(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) return;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (IsFolder(*it))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(folder, ec);
}

// The token of a mark ("" when there is none).
std::string MarkToken(const fs::path& file) {
  std::string token;
  platform::ReadFileBytes(file.string(), token);
  return token;
}

// True when the old tree lies aside marked as replaced by this very installation, which
// then holds all of its records (and whatever was stored since).
bool ReplacedByInstallation(const fs::path& aside, const fs::path& install) {
  const std::string token = MarkToken(aside / kSuperseded);
  return !token.empty() && token == MarkToken(install / kReplaces);
}

// Removes an old tree that lies aside, its mark last: a removal stopped half way leaves a
// tree that still says it has been replaced.
void RemoveAsideTree(const fs::path& aside) {
  std::error_code ec;
  fs::permissions(aside, fs::perms::owner_all, fs::perm_options::add, ec);
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(aside, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->path().filename() != kSuperseded) entries.push_back(it->path());
  for (const fs::path& entry : entries) RemoveTree(entry);
  RemoveTree(aside);
}

// An installation made while an older one lay aside (an installation stopped by a crash
// and then run again by an installer that did not look for it): the database folder and
// the settings of the older tree come into it, with every file it lacks. A database file
// of the installation that differs from the older one is kept as a backup copy.
bool TakeOverAsideTree(const fs::path& aside, const fs::path& install,
                       std::vector<std::string>& notes, std::string* error) {
  std::error_code ec;
  fs::create_directories(install / "Db", ec);
  for (fs::directory_iterator it(aside / "Db", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const fs::path target = install / "Db" / it->path().filename();
    if (IsFolder(*it) || !Exists(target) || SameContent(it->path(), target)) continue;
    const fs::path kept = records::BackupFilePath((install / "Db").string() + "/",
                                                  QDate::currentDate());
    std::error_code failed;
    fs::rename(target, kept, failed);
    if (failed) return Fail(error, Reason(target, failed));
    notes.push_back("Файл " + target.string() + " сохранен как " + kept.string() + ".");
  }
  if (!MoveMissing(aside, install, "Db", error)) return false;
  for (const char* settings : {"Database.cfg", "Languages.cfg"}) {
    if (!fs::is_regular_file(fs::symlink_status(aside / settings, ec))) continue;
    std::error_code failed;
    fs::rename(aside / settings, install / settings, failed);
    if (failed) return Fail(error, Reason(aside / settings, failed));
  }
  if (!MoveMissing(aside, install, {}, error)) return false;
  notes.push_back("Найдена прежняя установка " + aside.string() +
                  ", оставленная прерванной установкой: ее база данных и настройки "
                  "перенесены в " + install.string() + ".");
  return true;
}

// What an installation stopped half way (by a crash or a kill) left is put right before
// anything else is done: an old tree set aside without an installation in its place goes
// back (with what of it had gone into the new copy), an old tree beside a newer
// installation gives it its database and settings. A tree is removed only when the
// installation holds every database file of it.
bool RecoverStoppedInstall(const fs::path& install, const fs::path& aside,
                           const fs::path& staging, std::vector<std::string>& notes,
                           std::string* error) {
  std::error_code ec;
  // A link or a file in the place of the new copy is no leftover of an installation: its
  // name goes, and nothing it leads to is touched.
  if (Exists(staging) && !IsRealFolder(staging) && !fs::remove(staging, ec))
    return Fail(error, kCannotCopy + staging.string() + ": " + kNotSortedOut);
  fs::remove(install / kSuperseded, ec);  // a step aside that did not happen
  if (Exists(aside)) {
    const bool superseded = Exists(aside / kSuperseded);
    if (!Exists(install)) {
      if (!superseded && !MoveMissing(staging, aside, {}, error)) return false;
      fs::remove(aside / kSuperseded, ec);
      fs::rename(aside, install, ec);
      if (ec) return Fail(error, Reason(aside, ec));
      notes.push_back("Прежняя установка, оставленная прерванной установкой, возвращена на "
                      "место: " + install.string() + ".");
    } else if (superseded && ReplacedByInstallation(aside, install)) {
      if (!MeetLists(aside, install, error)) return false;
      RemoveAsideTree(aside);
      notes.push_back("Прежняя установка, оставленная прерванной установкой, удалена: " +
                      aside.string() + " (ее записи хранит " + install.string() + ").");
    } else if ((!superseded || HoldsOwnDatabaseFiles(aside, install)) &&
               !TakeOverAsideTree(aside, install, notes, error)) {
      return false;
    }
    if (Exists(aside) && !HoldsOwnDatabaseFiles(aside, install)) {
      if (!MeetLists(aside, install, error)) return false;
      RemoveTree(aside);
    }
  }
  if (!Exists(aside)) fs::remove(install / kReplaces, ec);
  // A new copy holds the database files of the installation as links or as copies on
  // their way to an upgrade (after an exchange of names: as the old tree, whose records
  // the installation holds); only a file of a name the installation lacks is its own. So
  // is a file of the installation's users that moved into the copy (another member's,
  // closed to the user who upgraded).
  if (IsRealFolder(staging)) {
    if (Exists(install) && !MoveMissing(staging, install, "Db", error)) return false;
    // A list of files to import meets the one a program wrote in the installation since.
    // One the user cannot read is another member's: the folder that holds it, with the
    // folders in it, is opened to the installation's group, so that the member's installer
    // can sort it out and then remove it.
    if (Exists(install) && !MeetLists(staging, install, error)) {
      struct stat st {};
      if (LeftBy(staging).empty() && ::stat(install.c_str(), &st) == 0) {
        if (st.st_mode & S_IWGRP) ShareWithGroup(staging);
        ::chmod(staging.c_str(), st.st_mode & 07777);
      }
      return false;
    }
    for (const char* name : platform::kInstallationFiles)
      if (Exists(install) && !MoveMissing(staging, install, name, error)) return false;
    RemoveTree(staging);
    if (!Exists(staging))
      notes.push_back("Папка, оставленная прерванной установкой рядом с " + install.string() +
                      ", убрана: " + staging.string() + ".");
  }
  if (Exists(aside) || Exists(staging)) {
    const fs::path left = Exists(aside) ? aside : staging;
    return Fail(error, kCannotCopy + left.string() + ": " + kNotSortedOut + LeftBy(left));
  }
  return true;
}

// Makes the folder the new copy is made in: the user's own, for the user alone (0700, with
// the group a folder made there gets) while it is filled. A folder of that name made
// meanwhile by someone else is not filled.
bool MakeStagingFolder(const fs::path& staging, std::string* error) {
  struct stat st {};
  if (::mkdir(staging.c_str(), 0700) != 0)
    return Fail(error, errno == EEXIST ? kCannotCopy + staging.string() + ": " + kNotSortedOut +
                                             LeftBy(staging)
                                       : Reason(staging, {errno, std::generic_category()}));
  if (::lstat(staging.c_str(), &st) != 0 ||
      ::chmod(staging.c_str(), 0700 | (st.st_mode & S_ISGID)) != 0)
    return Fail(error, Reason(staging, {errno, std::generic_category()}));
  return true;
}

// The mode the installation's folder has once the new copy takes its place: that of the
// installed folder, or, for a new one, that of a folder made beside it (the umask's, with
// the set-group bit of a folder that has it). A new one in a folder of a group (set-group
// and open to the group for writing) is the group's installation whatever the umask.
mode_t InstallationFolderMode(const fs::path& install) {
  struct stat st {};
  if (IsRealFolder(install) && ::stat(install.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t parent = ::stat(install.parent_path().c_str(), &st) == 0 ? st.st_mode : 0;
  const mode_t group = (parent & S_ISGID) && (parent & S_IWGRP) ? mode_t{S_IRWXG} : 0;
  return platform::CreationMode(0777) | (parent & S_ISGID) | group;
}

// Opens the complete new copy as the installation's folder is, just before it takes its
// place: the mode, group and access lists of the installed folder, or the mode of a new
// folder made there.
bool OpenStagingFolder(const fs::path& staging, const fs::path& install, mode_t mode,
                       std::string* error) {
  if (IsRealFolder(install)) return KeepFolderAttributes(install, staging, error);
  if (::chmod(staging.c_str(), mode) != 0)
    return Fail(error, Reason(staging, {errno, std::generic_category()}));
  return true;
}

// Puts the complete new tree in the place of the installation as a whole. Where the file
// system can, the two trees change names in one step; otherwise the old tree goes aside
// (marked as replaced) and the new one takes its name. On a failure the old tree is where
// it was; the old tree, whose records the new one holds, is removed.
bool PutInPlace(const fs::path& copy, const fs::path& install, const fs::path& aside,
                std::string* error) {
  std::error_code ec;
  if (!Exists(install)) {
    if (AllowStep(TreeStep::MoveIntoPlace) && ::rename(copy.c_str(), install.c_str()) == 0)
      return true;
    return Fail(error, Reason(copy, {errno, std::generic_category()}));
  }
  // The old tree goes once a list of files to import that a program wrote into it while
  // the new one was made has met the new one's; one that cannot be read keeps it, for the
  // next installation to sort out.
  std::string kept;
  if (AllowStep(TreeStep::Exchange) &&
      ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, install.c_str(), RENAME_EXCHANGE) == 0) {
    if (AllowStep(TreeStep::RemoveOld) && MeetLists(copy, install, &kept))
      RemoveTree(copy);  // now the old tree
    return true;
  }
  std::random_device device;
  char token[20];
  std::snprintf(token, sizeof token, "%08x%08x", device(), device());
  if (!platform::WriteFileAtomic((copy / kReplaces).string(), token, 0600, error) ||
      !platform::WriteFileAtomic((install / kSuperseded).string(), token, 0600, error))
    return false;
  if (!AllowStep(TreeStep::MoveAside) || ::rename(install.c_str(), aside.c_str()) != 0) {
    *error = Reason(install, {errno, std::generic_category()});
    fs::remove(install / kSuperseded, ec);
    return false;
  }
  if (!AllowStep(TreeStep::MoveIntoPlace) || ::rename(copy.c_str(), install.c_str()) != 0) {
    *error = Reason(copy, {errno, std::generic_category()});
    fs::rename(aside, install, ec);
    fs::remove(install / kSuperseded, ec);
    return false;
  }
  if (AllowStep(TreeStep::RemoveOld) && MeetLists(aside, install, &kept)) {
    RemoveAsideTree(aside);
    if (!Exists(aside)) fs::remove(install / kReplaces, ec);
  }
  return true;
}

// The desktop entry's quoting of a path in "Exec": inside double quotes '"', '`', '$' and
// '\' are escaped, then every '\' once more as in any string value; '%' is doubled.
std::string DesktopExec(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

}  // namespace

std::optional<InstallPlace> ResolveInstallPlace(const std::vector<std::string>& arguments,
                                                bool root, std::string* error) {
  auto fail = [&](const std::string& text) -> std::optional<InstallPlace> {
    if (error) *error = text;
    return std::nullopt;
  };
  std::optional<std::string> prefix;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--prefix" && i + 1 < arguments.size())
      prefix = arguments[++i];
    else if (a.rfind("--prefix=", 0) == 0)
      prefix = a.substr(9);
    else
      return fail("Usage: SetLodex [--prefix DIR]");
  }
  const std::string dataHome =
      !Env("XDG_DATA_HOME").empty()
          ? Env("XDG_DATA_HOME")
          : (Env("HOME").empty() ? std::string() : Env("HOME") + "/.local/share");
  const std::string folder =
      prefix ? *prefix
             : (root ? std::string("/opt/Korvan/KorvanLodex")
                     : (dataHome.empty() ? std::string() : dataHome + "/Korvan/KorvanLodex"));
  if (folder.empty() || folder[0] != '/')
    return fail("Папка установки должна быть задана полным путем: \"" + folder + "\"");
  InstallPlace place;
  place.installFolder = WithSlash(WithoutSlash(folder));
  if (root) {
    place.applicationsFolder = "/usr/share/applications/";
    place.udevRulesFolder = "/etc/udev/rules.d/";
  } else {
    if (dataHome.empty() || dataHome[0] != '/')
      return fail("Папка данных пользователя должна быть задана полным путем: \"" + dataHome +
                  "\"");
    place.applicationsFolder = WithSlash(dataHome) + "applications/";
  }
  return place;
}

std::uint64_t FolderTreeSize(const std::string& folder) {
  std::uint64_t total = 0;
  return AddTreeSize(fs::path(folder), total) ? total : 0;
}

bool CopyFolderTree(const std::string& from, const std::string& to, CopyProgress* progress,
                    bool replace) {
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::directory_iterator it(from, ec);
  if (ec) {
    platform::ShowErrorMessage(kCannotOpen + from);
    return false;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string target = platform::JoinPath(to, name);
    if (IsFolder(*it)) {
      if (!CopyFolderTree(it->path().string(), target, progress, replace)) return false;
      continue;
    }
    const std::string source = it->path().string();
    std::uintmax_t size = 0;
    const bool skip = !replace && fs::exists(fs::symlink_status(target, ec));
    if (!skip) {
      // A new file, whatever stood in its place (a link is not written through). The
      // medium's mode less the umask, as for a written file; read-only copies from a medium
      // become writable.
      const FinishCopy mediumMode = [](int copy, const struct stat& medium) {
        return ::fchmod(copy, platform::CreationMode(medium.st_mode & 07777) | S_IWUSR) == 0;
      };
      std::error_code failed;
      if (Exists(target)) fs::remove(target, failed);
      if (failed || !CopyIntoNewFile(source, target, true, mediumMode, failed)) {
        platform::ShowErrorMessage(kCannotCopy + source);
        return false;
      }
    }
    size = it->file_size(ec);
    if (progress && !ec) progress->Advance(size);
  }
  if (ec) {
    platform::ShowErrorMessage(kCannotOpen + from);
    return false;
  }
  return true;
}

std::string InstalledDatabase(const std::string& installFolder) {
  return records::DatabaseLocation(
      records::LoadDatabaseSettings(platform::JoinPath(installFolder, "Database.cfg")),
      installFolder);
}

std::string TreeDatabase(const std::string& tree, const std::string& installFolder) {
  const std::string location = InstalledDatabase(tree);
  if (records::IsServerDatabasePath(location)) return location;
  const fs::path file = fs::path(location).lexically_normal();
  std::error_code ec;
  const fs::path folder = fs::path(WithoutSlash(installFolder)).lexically_normal();
  for (const fs::path& base : {folder, fs::weakly_canonical(folder, ec)}) {
    const fs::path inside = file.lexically_relative(base);
    if (!inside.empty() && *inside.begin() != ".." && inside != ".")
      return (fs::path(WithoutSlash(tree)) / inside).string();
  }
  return location;
}

bool OldDatabaseExists(const std::string& installFolder) {
  const std::string database = InstalledDatabase(installFolder);
  return records::IsServerDatabasePath(database) || platform::FileExists(database);
}

void SetTreeStepHook(TreeStepHook hook) { StepHook() = std::move(hook); }

bool CopyProgramFiles(const std::string& sourceFolder, const std::string& installFolder,
                      CopyProgress* progress, const CompleteTree& complete,
                      std::vector<std::string>* notes) {
  CopyProgress own;
  if (!progress) progress = &own;
  std::vector<std::string> ownNotes;
  if (!notes) notes = &ownNotes;
  const std::string programSource = platform::JoinPath(sourceFolder, "KorvanLodex");
  const std::string dbSource = platform::JoinPath(sourceFolder, "Db");
  progress->position = 0;
  progress->maximum = FolderTreeSize(programSource);
  if (progress->maximum == 0) return false;
  const std::uint64_t dbSize = FolderTreeSize(dbSource);
  if (dbSize == 0) return false;
  progress->maximum += dbSize;
  progress->Advance(0);

  // An install folder reached through a link is replaced where it lies.
  std::error_code resolved;
  fs::path install = fs::weakly_canonical(fs::path(WithoutSlash(installFolder)), resolved);
  if (resolved) install = fs::path(WithoutSlash(installFolder));
  const fs::path staging = install.parent_path() / ("." + install.filename().string() + ".setup");
  const fs::path aside = install.parent_path() / ("." + install.filename().string() + ".old");
  std::error_code ec;
  fs::create_directories(install.parent_path(), ec);
  std::string error;
  if (!RecoverStoppedInstall(install, aside, staging, *notes, &error) ||
      !MakeStagingFolder(staging, &error)) {
    platform::ShowErrorMessage(error);
    return false;
  }
  // The copy beside the install folder goes whatever ends the work, an exception too:
  // it holds nothing the installation does not (links, a copy of the database, what moved
  // out of the installation, which goes back first), and after the exchange of names the
  // old tree, whose records the installation holds.
  CarriedOver carried;
  struct RemoveStaging {
    const fs::path& path;
    const fs::path& install;
    const std::vector<fs::path>& moved;
    ~RemoveStaging() {
      std::string ignored;
      for (const fs::path& entry : moved) MoveMissing(path, install, entry, &ignored);
      // A list that could not meet the installation's keeps the folder for the next one.
      if (MeetLists(path, install, &ignored)) RemoveTree(path);
    }
  } removeStaging{staging, install, carried.moved};
  const std::string installed = install.string() + "/";
  const bool oldDatabase = OldDatabaseExists(installed);
  // A FIFO or a folder in the database's place holds no records; another user's link
  // would have the upgrade write into whatever file of the user it leads to.
  if (const std::string db = InstalledDatabase(installed);
      platform::AnotherUsersLink(db) || platform::NoRegularFileAt(db)) {
    platform::ShowErrorMessage(kCannotCopy + db + ": " +
                               (platform::AnotherUsersLink(db) ? platform::AnotherUsersLinkText()
                                                               : platform::NotRegularFileText()));
    return false;
  }
  DatabaseFile database;
  if (platform::FileStamp stamp; platform::ReadFileStamp(InstalledDatabase(installed), stamp))
    database = stamp;
  // The installation shared by a group is the one its group may write in.
  const mode_t folderMode = InstallationFolderMode(install);
  const mode_t dataMode = platform::DataFileModeOfFolder(folderMode);
  bool ok = CopyFolderTree(programSource, staging.string(), progress);
  if (ok && !oldDatabase) ok = CopyFolderTree(dbSource, (staging / "Db").string(), progress);
  if (ok && Exists(install) &&
      !CarryOver(install, staging, {}, database, dataMode, carried, &error)) {
    platform::ShowErrorMessage(error);
    ok = false;
  }
  if (ok && oldDatabase) progress->Advance(dbSize);  // an installed database is never overwritten
  if (ok && !platform::WriteFileAtomic((staging / "UnLodex.dat").string(), "")) {
    platform::ShowErrorMessage(kCannotCopy + (staging / "UnLodex.dat").string());
    ok = false;
  }
  if (ok && complete) ok = complete(staging.string() + "/");
  if (ok && (folderMode & S_IWGRP)) ShareWithGroup(staging);
  if (ok) CloseDataFiles(staging, TreeDatabase(staging.string(), installed), dataMode);
  // The folders as open or closed as the old ones, the deepest first; the copy's own folder
  // last, once it is complete, just before it takes the installation's place.
  for (auto it = carried.folders.rbegin(); ok && it != carried.folders.rend(); ++it) {
    if (!it->empty() && !KeepFolderAttributes(install / *it, staging / *it, &error)) {
      platform::ShowErrorMessage(error);
      ok = false;
    }
  }
  if (ok && !OpenStagingFolder(staging, install, folderMode, &error)) {
    platform::ShowErrorMessage(error);
    ok = false;
  }
  // Every user of the installation can take its lock, alone too, and nobody else can open
  // it. An old lock file is carried over as a link, so that the lock held on the old tree
  // holds on the new one; a new one (in place of another member's that was open to others)
  // is held alone until the new tree has taken the installation's place.
  if (ok && !gui::MakeInstallationLockFile(staging.string())) {
    platform::ShowErrorMessage(kCannotCopy + gui::InstallationLockPath(staging.string()));
    ok = false;
  }
  std::unique_ptr<gui::InstallationLock> newLock;
  if (platform::FileStamp was, now;
      ok && platform::ReadFileStamp(gui::InstallationLockPath(staging.string()), now) &&
      !(platform::ReadFileStamp(gui::InstallationLockPath(installed), was) &&
        was.device == now.device && was.inode == now.inode)) {
    newLock = std::make_unique<gui::InstallationLock>(staging.string(),
                                                      gui::InstallationLock::Mode::Exclusive);
  }
  if (ok) MoveClosedFiles(install, staging, carried);
  if (ok && !PutInPlace(staging, install, aside, &error)) {
    platform::ShowErrorMessage(error);
    ok = false;
  }
  return ok;
}

namespace {

// The folder of the program a process runs ("" when it cannot be told).
std::string ProgramFolderOf(qint64 pid) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : program.parent_path().string();
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(fs::path(WithoutSlash(a)), fs::path(WithoutSlash(b)), ec);
}

// What keeps the installer from the installation, truly told: the user's own KorvanLodex
// (of this installation or of another), what holds the installation's lock (a running
// program, another installer, or a process the system names), or the database held.
std::string HeldText(const MainProgramLock& lock, const std::string& installFolder,
                     const std::string& action) {
  const std::string again = " Закройте ее и повторите " + action + ".";
  if (!lock.user->isLocked()) {
    qint64 pid = 0;
    QString host, application;
    lock.user->getLockInfo(&pid, &host, &application);
    const std::string folder = pid > 0 ? ProgramFolderOf(pid) : std::string();
    if (!folder.empty() && !SameFolder(folder, installFolder))
      return "Программа KorvanLodex запущена вами из другой папки: " + folder + " (процесс " +
             std::to_string(pid) + ")." + again;
    return "Программа KorvanLodex работает с базой данных." + again;
  }
  if (lock.installation && lock.installation->HeldElsewhere()) {
    const auto holders = gui::InstallationLockHolders(installFolder);
    using Kind = gui::InstallationLockHolder::Kind;
    std::string processes;
    for (const auto& holder : holders) {
      if (holder.kind == Kind::Installer)
        return "Программа KorvanLodex устанавливается в эту папку другой программой установки. "
               "Повторите " + action + " после ее окончания.";
      if (holder.kind == Kind::Program)
        return "Программа KorvanLodex запущена из этой папки." + again;
      processes += (processes.empty() ? "" : ", ") + std::to_string(holder.pid) + " (" +
                   holder.name + ", пользователь " + holder.user + ")";
    }
    return "Файл блокировки " + gui::InstallationLockPath(installFolder) + " занят " +
           (processes.empty() ? std::string("другим процессом") : "процессом " + processes) +
           ". Завершите его и повторите " + action + ".";
  }
  return "База данных " + InstalledDatabase(installFolder) +
         " открыта другой программой (KorvanLodex другого пользователя или другой установки)." +
         again;
}

}  // namespace

std::unique_ptr<MainProgramLock> LockMainProgram(const std::string& installFolder,
                                                 const std::string& action, std::string* error) {
  auto lock = std::make_unique<MainProgramLock>();
  lock->user = std::make_unique<QLockFile>(gui::InstanceLockPath(gui::InstanceFolder()));
  lock->user->setStaleLockTime(0);
  bool free = lock->user->tryLock(0);
  if (free && IsRealFolder(WithoutSlash(installFolder))) {
    lock->installation = std::make_unique<gui::InstallationLock>(
        installFolder, gui::InstallationLock::Mode::Exclusive);
    // Without its lock the installer could not see a program that runs, nor keep one from
    // starting.
    const gui::InstallationLock& installation = *lock->installation;
    if (!installation.Taken() && !installation.HeldElsewhere()) {
      if (error)
        *error = "Не удалось заблокировать файл " + gui::InstallationLockPath(installFolder) +
                 " (" +
                 (installation.Result() == gui::InstallationLock::Outcome::NotRegularFile
                      ? std::string("это не обычный файл")
                  : installation.Result() == gui::InstallationLock::Outcome::AnotherUsersLink
                      ? std::string("это ссылка, которую сделал другой пользователь")
                      : std::string(std::strerror(installation.OpenError()))) +
                 "): без него нельзя проверить, что программа KorvanLodex не запущена.";
      return nullptr;
    }
    free = installation.Taken() && !records::DatabaseFileHeld(InstalledDatabase(installFolder));
  }
  if (free) return lock;
  if (error) *error = HeldText(*lock, installFolder, action);
  return nullptr;
}

bool BackupDatabaseFile(const std::string& installFolder, const QDate& today,
                        std::string* backupName, std::string* error) {
  if (backupName) backupName->clear();
  const std::string database = InstalledDatabase(installFolder);
  if (records::IsServerDatabasePath(database)) {
    if (error) *error = std::string(records::kBackupServerOnly) + ": " + database;
    return false;
  }
  // The main program holds the database while it runs: its lock is taken for the time of
  // the copy, so that it cannot start meanwhile either.
  const auto lock = LockMainProgram(installFolder, "резервное копирование", error);
  if (!lock) return false;
  const std::string folder = database.substr(0, database.find_last_of('/') + 1);
  records::RemoveStaleBackupTemporaries(folder);
  const std::string name = records::BackupFilePath(folder, today);
  if (backupName) *backupName = name;
  return records::CopyDatabaseFile(name, database, error);
}

namespace {

// The device rules that the program folder ships ("udev/*.rules") copied into the rules
// folder of the place, and udev told to read them again; what was done, or why not, is
// noted for the operator.
void InstallDeviceRules(const InstallPlace& place, std::vector<std::string>& notes) {
  const fs::path shipped = fs::path(place.installFolder) / "udev";
  std::vector<fs::path> rules;
  std::error_code ec;
  for (fs::directory_iterator it(shipped, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".rules" && it->is_regular_file(ec)) rules.push_back(it->path());
  if (rules.empty()) {
    notes.push_back("Правило устройств для приборов USB не установлено: в папке " +
                    shipped.string() + " нет файлов *.rules.");
    return;
  }
  if (place.udevRulesFolder.empty()) {
    notes.push_back("Правило устройств для приборов USB не установлено: его устанавливает "
                    "установка от имени root или администратор (" +
                    (shipped / "*.rules").string() + " в /etc/udev/rules.d/).");
    return;
  }
  std::sort(rules.begin(), rules.end());
  bool installed = false;
  fs::create_directories(place.udevRulesFolder, ec);
  for (const fs::path& rule : rules) {
    const std::string target = place.udevRulesFolder + rule.filename().string();
    std::string error;
    if (platform::CopyFileAtomic(rule.string(), target, &error)) {
      notes.push_back("Установлено правило устройств " + target + ".");
      installed = true;
    } else {
      notes.push_back("Правило устройств не установлено: " + error);
    }
  }
  if (!installed) return;
  const int reload = QProcess::execute("udevadm", {"control", "--reload"});
  if (reload == 0)
    notes.push_back("Правила udev перечитаны: подключите прибор заново.");
  else if (reload == -2)
    notes.push_back("Программа udevadm не найдена: правила вступят в силу после "
                    "перезагрузки компьютера.");
  else
    notes.push_back("udevadm control --reload не удался (" + std::to_string(reload) +
                    "): правила вступят в силу после перезагрузки компьютера.");
}

}  // namespace

std::vector<std::string> RegisterProgram(const InstallPlace& place) {
  std::vector<std::string> notes;
  const std::string program = place.installFolder + "KorvanLodex";
  std::error_code ec;
  if (program.find_first_of("\r\n") != std::string::npos) {
    notes.push_back("Ярлык программы не создан: недопустимое имя папки " +
                       place.installFolder);
  } else {
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=KorvanLodex\n"
                              "Comment=Records of portable non-destructive testing "
                              "instruments\n"
                              "Comment[ru]=Записи портативных приборов неразрушающего "
                              "контроля\n"
                              "Icon=" + place.installFolder + "KorvanLodex.png\n"
                              "Exec=" + DesktopExec(program) + "\n"
                              "Path=" + WithoutSlash(place.installFolder) + "\n"
                              "Terminal=false\n"
                              "Categories=Office;Database;\n";
    std::string error;
    const std::string file = place.applicationsFolder + "KorvanLodex.desktop";
    fs::create_directories(place.applicationsFolder, ec);
    if (!platform::WriteFileAtomic(file, entry, 0644, &error))
      notes.push_back("Ярлык программы не создан: " + error);
    else  // the menus of every user of the place read it, whatever the umask
      fs::permissions(file, fs::perms(0644), fs::perm_options::replace, ec);
  }
  InstallDeviceRules(place, notes);
  return notes;
}

}  // namespace installer
