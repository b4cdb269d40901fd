#include "installer/InstallFiles.h"

#include <unistd.h>

#include <QLockFile>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "gui/InstanceLock.h"
#include "platform/FileIO.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "records/Backup.h"

namespace installer {
namespace fs = std::filesystem;

namespace {

const char kCannotOpen[] = "Не могу открыть каталог ";
const char kCannotCopy[] = "Не могу скопировать файл ";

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
    platform::ShowMessage(kCannotOpen + folder.string());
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
    platform::ShowMessage(kCannotOpen + folder.string());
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

// Moves into the complete new copy what the old installation holds besides the release:
// the operator's files (taking the place of the shipped ones) and every entry the release
// does not ship (run-time files, the operator's own). Each entry moved is noted, so that
// it can be put back.
bool TakeOverOldEntries(const fs::path& old, const fs::path& copy, const fs::path& relative,
                        std::vector<fs::path>& moved, std::string* error) {
  std::error_code ec;
  for (fs::directory_iterator it(old / relative, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const fs::path entry = relative / it->path().filename();
    const fs::path target = copy / entry;
    std::error_code failed;
    const fs::file_status shipped = fs::symlink_status(target, failed);
    if (fs::is_directory(shipped) && IsFolder(*it)) {
      if (!TakeOverOldEntries(old, copy, entry, moved, error)) return false;
      continue;
    }
    if (fs::exists(shipped) && !IsOperatorsFile(entry)) continue;
    if (fs::is_directory(shipped)) fs::remove_all(target, failed);
    fs::rename(it->path(), target, failed);
    if (failed) {
      *error = kCannotCopy + it->path().string() + ": " + failed.message();
      return false;
    }
    moved.push_back(entry);
  }
  if (ec) *error = kCannotOpen + (old / relative).string() + ": " + ec.message();
  return !ec;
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

// Puts the complete copy in the place of the installation as a whole: the old tree goes
// aside, the operator's part of it moves into the copy, the copy takes the install
// folder's name. On any failure the old tree is put back as it was.
bool ReplaceInstallation(const fs::path& copy, const fs::path& install, std::string* error) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(install, ec))) {
    ec.clear();
    fs::rename(copy, install, ec);
    if (ec) *error = kCannotCopy + copy.string() + ": " + ec.message();
    return !ec;
  }
  const fs::path aside = install.parent_path() / ("." + install.filename().string() + ".old");
  RemoveTree(aside);
  fs::rename(install, aside, ec);
  if (ec) {
    *error = kCannotCopy + install.string() + ": " + ec.message();
    return false;
  }
  std::vector<fs::path> moved;
  bool ok = TakeOverOldEntries(aside, copy, {}, moved, error);
  if (ok) {
    fs::rename(copy, install, ec);
    if (ec) {
      *error = kCannotCopy + copy.string() + ": " + ec.message();
      ok = false;
    }
  }
  if (!ok) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(copy / *it, aside / *it, ec);
    fs::rename(aside, install, ec);
    return false;
  }
  RemoveTree(aside);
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
    platform::ShowMessage(kCannotOpen + from);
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
      if (!it->is_regular_file(ec) ||
          !fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) {
        platform::ShowMessage(kCannotCopy + source);
        return false;
      }
      // Read-only copies from a medium become writable.
      fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
    }
    size = it->file_size(ec);
    if (progress && !ec) progress->Advance(size);
  }
  if (ec) {
    platform::ShowMessage(kCannotOpen + from);
    return false;
  }
  return true;
}

std::string InstalledDatabase(const std::string& installFolder) {
  return platform::JoinPath(installFolder, "Db/Ruvelo.gdb");
}

bool OldDatabaseExists(const std::string& installFolder) {
  return platform::FileExists(InstalledDatabase(installFolder));
}

bool CopyProgramFiles(const std::string& sourceFolder, const std::string& installFolder,
                      CopyProgress* progress) {
  CopyProgress own;
  if (!progress) progress = &own;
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
  std::error_code ec;
  fs::create_directories(install.parent_path(), ec);
  fs::remove_all(staging, ec);
  // The copy beside the install folder goes whatever ends the work, an exception too.
  struct RemoveStaging {
    const fs::path& path;
    ~RemoveStaging() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeStaging{staging};
  bool ok = CopyFolderTree(programSource, staging.string(), progress);
  if (ok) {
    if (OldDatabaseExists(installFolder))
      progress->Advance(dbSize);  // an installed database is never overwritten
    else
      ok = CopyFolderTree(dbSource, (staging / "Db").string(), progress);
  }
  if (ok && !platform::WriteFileAtomic((staging / "UnLodex.dat").string(), "")) {
    platform::ShowMessage(kCannotCopy + (staging / "UnLodex.dat").string());
    ok = false;
  }
  if (ok) {
    std::string error;
    if (!ReplaceInstallation(staging, install, &error)) {
      platform::ShowMessage(error);
      ok = false;
    }
  }
  return ok;
}

bool BackupDatabaseFile(const std::string& installFolder, const QDate& today,
                        std::string* backupName, std::string* error) {
  // The main program holds the database while it runs: its lock is taken for the time of
  // the copy, so that it cannot start meanwhile either.
  QLockFile lock(gui::InstanceLockPath(gui::InstanceFolder()));
  lock.setStaleLockTime(0);
  if (!lock.tryLock(0)) {
    if (error)
      *error = "Программа KorvanLodex работает с базой данных. "
               "Закройте ее и повторите резервное копирование.";
    return false;
  }
  const std::string name =
      records::BackupFilePath(platform::JoinPath(installFolder, "Db/"), today);
  if (backupName) *backupName = name;
  return records::CopyDatabaseFile(name, InstalledDatabase(installFolder), error);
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
