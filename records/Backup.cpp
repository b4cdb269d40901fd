#include "records/Backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <vector>

#include "config/Language.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "records/Database.h"

namespace records {
namespace {

// The reasons of the copy, each with the system's reason for errno.
std::string CannotOpen(const std::string& path) {
  return platform::FileFailure("TextFileCannotOpen", "Не удалось открыть файл", path);
}
std::string CannotWrite(const std::string& path) {
  return platform::FileFailure("TextFileCannotWrite", "Не удалось записать файл", path);
}
std::string CannotReplace(const std::string& path) {
  return platform::FileFailure("TextFileCannotReplace", "Не удалось заменить файл", path);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UndoPathOf(const std::string& databasePath) {
  const std::string ext = ".gdb";
  if (databasePath.size() >= ext.size() &&
      databasePath.compare(databasePath.size() - ext.size(), ext.size(), ext) == 0)
    return databasePath.substr(0, databasePath.size() - ext.size()) + ".~gdb";
  return databasePath + ".~gdb";
}

// A whole copy of the source in a new temporary file beside the target, as
// platform::CreateTemporaryBeside makes it (its name in *tmpName, the folder it is made in
// kept open in *folder, where the last names of the two name them), checked for size, given
// the mode of a file of records and flushed: its descriptor, open and locked; -1, with
// *error and errno set, no file left and no folder kept, when it cannot be made.
int CopyBeside(const std::string& target, const std::string& source, std::string* tmpName,
               int* folder, std::string* error) {
  // errno tells the failure to callers that report a system error code.
  auto fail = [&](const std::string& text, int code = EINVAL) {
    if (error) *error = text;
    errno = code;
    return -1;
  };
  if (target.empty() || source.empty())
    return fail(GetLanguageText("TextNoFileName", "Не указано имя файла"));
  struct stat src {};
  if (::stat(source.c_str(), &src) != 0) return fail(CannotOpen(source), errno);
  if (!S_ISREG(src.st_mode))
    return fail(GetLanguageText("TextFileCannotOpen", "Не удалось открыть файл") + " " + source +
                ": " + platform::NotRegularFileText());
  struct stat dst {};
  if (::stat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
    return fail(GetLanguageText("TextFileCopiedOntoItself", "Файл копируется сам в себя") +
                " " + source);

  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return fail(CannotOpen(source), errno);
  std::string why;
  const int out = platform::CreateTemporaryBeside(target, tmpName, &why, folder);
  if (out < 0) {
    const int code = errno;
    ::close(in);
    return fail(GetLanguageText("TextFileCannotCreateTemporary",
                                "Не удалось создать временный файл для") +
                    " " + target + ": " + why,
                code);
  }
  std::vector<char> buffer(1 << 20);
  off_t copied = 0;
  bool ok = true;
  std::string text;
  int code = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      code = errno;
      text = platform::FileFailure("MessageCannotReadFile", "Не удалось прочитать файл", source);
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      code = errno;
      text = CannotWrite(target);
      break;
    }
    copied += n;
  }
  ::close(in);
  struct stat written {};
  if (ok && (::fstat(out, &written) != 0 || written.st_size != src.st_size ||
             copied != src.st_size)) {
    ok = false;
    code = EIO;
    text = platform::IncompleteCopyText(source);
  }
  // A file of records: its installation's (the group's too in a group's installation,
  // whatever the umask and the source's mode) and closed to others.
  struct stat place {};
  const mode_t mode =
      platform::DataFileModeOfFolder(::fstat(*folder, &place) == 0 ? place.st_mode : 0);
  if (ok && ::fchmod(out, mode) != 0) {
    ok = false;
    code = errno;
    text = platform::FileFailure("TextFileCannotSetMode", "Не удалось задать права доступа файла",
                                 target);
  }
  if (ok && ::fsync(out) != 0) {
    ok = false;
    code = errno;
    text = CannotWrite(target);
  }
  if (!ok) {
    ::unlinkat(*folder, FileName(*tmpName).c_str(), 0);
    ::close(out);
    ::close(*folder);
    return fail(text, code);
  }
  return out;
}

}  // namespace

QDate NoBackupDate() { return QDate(1899, 12, 30); }

QDate NextBackupDate(int kind, const QDate& date) {
  const QDate d = date.isValid() ? date : NoBackupDate();
  int year = d.year();
  int month = d.month();
  switch (kind) {
    case 0: month += 1; break;
    case 1: month = (month - 1) / 3 * 3 + 4; break;
    case 2: month += 12; break;
    default: break;
  }
  if (month > 12) {
    month = 1;
    year += 1;
  }
  return QDate(year, month, 1);
}

std::string BackupFilePath(const std::string& folder, const QDate& date) {
  const std::string base = platform::JoinPath(folder, "Archiv_" +
                                                          date.toString("yyyy_MM_dd").toStdString());
  std::string path = base + ".gbk";
  for (int n = 2; ::access(path.c_str(), F_OK) == 0; ++n) path = base + "_" + std::to_string(n) + ".gbk";
  return path;
}

bool HasBackupOfDay(const std::string& folder, const QDate& date) {
  const std::string base = "Archiv_" + date.toString("yyyy_MM_dd").toStdString();
  const std::string suffix = ".gbk";
  // "Archiv_" + date + ".gbk", or with "_" + a number before ".gbk".
  const auto named = [&](const std::string& name) {
    if (name.size() < base.size() + suffix.size() || name.compare(0, base.size(), base) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      return false;
    const std::string number =
        name.substr(base.size(), name.size() - base.size() - suffix.size());
    return number.empty() ||
           (number.size() > 1 && number[0] == '_' &&
            std::all_of(number.begin() + 1, number.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; }));
  };
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    const std::string name = entry->d_name;
    struct stat st {};
    found = named(name) && ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size % kSmallestDatabasePage == 0;
  }
  ::closedir(dir);
  return found;
}

void RemoveStaleBackupTemporaries(const std::string& folder) {
  platform::RemoveStaleTemporaries(folder, [](const std::string& name) {
    const std::string prefix = "Archiv_", suffix = ".gbk";
    return name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
}

void RemoveStaleRestoreTemporaries(const std::string& databasePath) {
  const std::size_t slash = databasePath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : databasePath.substr(0, slash + 1);
  const std::string database = FileName(databasePath);
  const std::string undo = FileName(UndoPathOf(databasePath));
  platform::RemoveStaleTemporaries(folder, [&](const std::string& name) {
    return name == database || name == undo;
  });
  // An earlier build staged the chosen file as database + ".restore" and six letters or
  // digits, copied there through a temporary of its own.
  const std::string staged = database + ".restore";
  platform::RemoveStaleFiles(folder, [&staged](const std::string& name) {
    const auto letters = [&name](std::size_t from) {
      return name.size() >= from + 6 &&
             std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                         name.begin() + static_cast<std::ptrdiff_t>(from + 6),
                         [](unsigned char c) { return std::isalnum(c) != 0; });
    };
    const std::size_t end = staged.size() + 6;
    return name.compare(0, staged.size(), staged) == 0 && letters(staged.size()) &&
           (name.size() == end ||
            (name.size() == end + 10 && name.compare(end, 4, ".tmp") == 0 && letters(end + 4)));
  });
}

bool CopyDatabaseFile(const std::string& target, const std::string& source, std::string* error) {
  std::string tmpName;
  int folder = -1;
  const int out = CopyBeside(target, source, &tmpName, &folder, error);
  if (out < 0) return false;
  // The copy stays open, and so locked, until it has the target's name: a sweep of the
  // copies that killed writers left, at a start meanwhile, leaves it. CopyBeside has flushed
  // it to the disk.
  if (::renameat(folder, FileName(tmpName).c_str(), folder, FileName(target).c_str()) == 0) {
    ::close(out);
    ::close(folder);
    return true;
  }
  const int code = errno;
  ::unlinkat(folder, FileName(tmpName).c_str(), 0);
  ::close(out);
  ::close(folder);
  if (error) *error = CannotReplace(target);
  errno = code;
  return false;
}

DatabaseBackup::DatabaseBackup(std::string databasePath, std::string backupFolder,
                               BackupHooks hooks)
    : databasePath_(std::move(databasePath)),
      backupFolder_(std::move(backupFolder)),
      hooks_(std::move(hooks)) {
  // A copy that a killed backup left half made goes at the next start, not at the next
  // backup, which may be months away; so do the copies of a killed restore or undo, each
  // the size of the database.
  if (Local()) {
    RemoveStaleBackupTemporaries(backupFolder_);
    RemoveStaleRestoreTemporaries(databasePath_);
  }
}

bool DatabaseBackup::Local() const { return !IsServerDatabasePath(databasePath_); }

void DatabaseBackup::Close() {
  if (hooks_.CloseDatabase) hooks_.CloseDatabase();
}

void DatabaseBackup::Reopen() {
  if (hooks_.ReopenDatabase) hooks_.ReopenDatabase();
}

bool DatabaseBackup::TryReopen(std::string* error) {
  try {
    Reopen();
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = GetLanguageText("MessageNoDatabase", "Не удалось открыть базу данных");
  }
  return false;
}

bool DatabaseBackup::NBackUpClick(const QDate& today, QDate& backUpDate) {
  undoVisible_ = false;
  bool ok = false;
  std::string path;
  std::string error;
  if (Local() && platform::FileExists(databasePath_)) {
    RemoveStaleBackupTemporaries(backupFolder_);
    path = BackupFilePath(backupFolder_, today);
    Close();
    ok = CopyDatabaseFile(path, databasePath_, &error);
    Reopen();
  }
  if (!ok) {
    // The copy's own reason says why (a full disk, a folder that cannot be written).
    platform::ShowErrorMessage(GetLanguageText("MessageFailedBackup",
                                          "Не удалось создать резервную копию базы данных") +
                          (error.empty() ? "" : "\n" + error));
    return false;
  }
  platform::ShowMessage(
      GetLanguageText("MessageDatabaseBackup", "Создана резервная копия базы данных") + " - " +
      FileName(path));
  backUpDate = today;
  return true;
}

void DatabaseBackup::NRestoreClick() {
  if (!hooks_.ChooseBackupFile) return;
  const std::string filter =
      GetLanguageText("TextBackupFiles", "Резервные файлы") + " (*.gbk)|*.gbk|" +
      GetLanguageText("TextAllFiles", "Все файлы") + " (*.*)|*.*";
  const auto chosen = hooks_.ChooseBackupFile(filter, backupFolder_);
  if (!chosen) return;

  const std::string bad =
      GetLanguageText("TextBackupBad",
                      "Восстановление из резервной копии завершено ПЛОХО, с кодом ошибки:");
  if (!Local()) {
    platform::ShowErrorMessage(bad + " " + std::to_string(EOPNOTSUPP));
    return;
  }
  struct stat src {};
  if (::stat(chosen->c_str(), &src) != 0 || !S_ISREG(src.st_mode)) {
    platform::ShowErrorMessage(bad + " " + std::to_string(ENOENT));
    return;
  }
  struct stat live {};
  if (::stat(databasePath_.c_str(), &live) == 0 && live.st_dev == src.st_dev &&
      live.st_ino == src.st_ino) {
    platform::ShowErrorMessage(GetLanguageText(
        "TextBackupSameFile", "Выбранный файл является текущей базой данных. Замена отменена."));
    return;
  }

  // The chosen file is copied beside the live database, into the temporary that is to take
  // its place, and opened there first: a file the engine cannot open never replaces the
  // database. The checked copy is what then takes the database's place, so the source may
  // be the undo copy that is replaced next. The copy stays open and locked until then, as
  // a writer at work keeps its temporary: killed meanwhile, the restore leaves it for the
  // next start to remove; running, it keeps it from any start's removal.
  std::string error;
  std::string staged;
  int stagedFolder = -1;
  const int stagedFile = CopyBeside(databasePath_, *chosen, &staged, &stagedFolder, &error);
  if (stagedFile < 0) {
    const int code = errno;
    platform::ShowErrorMessage(bad + " " + std::to_string(code) +
                               (error.empty() ? "" : "\n" + error));
    return;
  }
  // The checked copy takes the database's place, or goes, in the folder it was made in.
  const auto dropStaged = [&] {
    ::unlinkat(stagedFolder, FileName(staged).c_str(), 0);
    ::close(stagedFile);
    ::close(stagedFolder);
  };
  // The engine locks the file it opens as this lock does; the check holds the file open
  // meanwhile.
  ::flock(stagedFile, LOCK_UN);
  const bool opens = hooks_.CheckDatabase && hooks_.CheckDatabase(staged, &error);
  ::flock(stagedFile, LOCK_EX | LOCK_NB);
  if (!opens) {
    dropStaged();
    platform::ShowErrorMessage(GetLanguageText("TextBackupNotDatabase",
                                          "Выбранный файл не является базой данных. "
                                          "Замена отменена.") +
                          "\n" + error);
    return;
  }

  undoCopyPath_ = UndoPathOf(databasePath_);
  if (hooks_.ShowRestoreNotice) hooks_.ShowRestoreNotice(undoCopyPath_);
  Close();
  undoVisible_ = CopyDatabaseFile(undoCopyPath_, databasePath_, &error);
  if (hooks_.HideRestoreNotice) hooks_.HideRestoreNotice();
  if (!undoVisible_) {
    // Without an undo copy the live database stays as it is.
    dropStaged();
    Reopen();
    platform::ShowErrorMessage(GetLanguageText("TextBackupNoUndoCopy",
                                          "Не удалось сохранить копию текущей базы данных. "
                                          "Замена отменена.") +
                          "\n" + error);
    return;
  }
  int code = 0;
  bool ok = ::renameat(stagedFolder, FileName(staged).c_str(), stagedFolder,
                       FileName(databasePath_).c_str()) == 0;
  if (!ok) {
    code = errno;
    error = CannotReplace(databasePath_);
    dropStaged();
  } else {
    ::close(stagedFile);
    ::close(stagedFolder);
    if (!TryReopen(&error)) {
      // The database that was there is put back from the undo copy, which stays offered.
      ok = false;
      code = EIO;
      Close();
      std::string putBack;
      if (!CopyDatabaseFile(databasePath_, undoCopyPath_, &putBack)) error += "\n" + putBack;
    }
  }
  if (!ok) {
    std::string reopen;
    if (!TryReopen(&reopen)) error += "\n" + reopen;
    platform::ShowErrorMessage(bad + " " + std::to_string(code) + "\n" + error);
    return;
  }
  platform::ShowMessage(GetLanguageText("TextBackupCompleted",
                                        "Восстановление из резервной копии завершено УСПЕШНО"));
}

bool DatabaseBackup::NUnBackUpClick() {
  if (!undoVisible_ || undoCopyPath_.empty()) return false;
  Close();
  const bool ok = CopyDatabaseFile(databasePath_, undoCopyPath_);
  Reopen();
  return ok;
}

int DatabaseBackup::RunBackupSchedule(const QDate& today, int periodBackUp,
                                      int periodBackUpBegin, QDate& backUpDate) {
  int made = 0;
  // A backup of the day already made (by an earlier start whose date could not be kept, or
  // by the installer) is the day's backup.
  if ((!backUpDate.isValid() || backUpDate < today) && HasBackupOfDay(backupFolder_, today))
    backUpDate = today;
  const QDate last = backUpDate.isValid() ? backUpDate : NoBackupDate();
  if (periodBackUp > 0 && last.addDays(periodBackUp) <= today) {
    if (NBackUpClick(today, backUpDate)) ++made;
  }
  const QDate since = backUpDate.isValid() ? backUpDate : NoBackupDate();
  if (periodBackUpBegin >= 0 && NextBackupDate(periodBackUpBegin, since) <= today) {
    if (NBackUpClick(today, backUpDate)) ++made;
  }
  return made;
}

}  // namespace records
