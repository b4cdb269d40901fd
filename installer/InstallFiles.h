#pragma once
// The file work of the installer: where it installs, the size and copy of the payload
// folders, the backup of an installed database and the entries that make the program
// known to the desktop.
#include <QDate>
#include <QLockFile>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/InstanceLock.h"

namespace installer {

// Where the installer installs and registers. Folders end with '/'.
struct InstallPlace {
  std::string installFolder;       // the program folder to be
  std::string applicationsFolder;  // where the desktop entry goes
  std::string udevRulesFolder;     // where device rules go (empty: none)
};

// The place from the command line and the environment: --prefix DIR when given; otherwise
// $XDG_DATA_HOME (default $HOME/.local/share) + "/Korvan/KorvanLodex" for a user and
// "/opt/Korvan/KorvanLodex" for root. An empty or relative root gives none, with *error.
std::optional<InstallPlace> ResolveInstallPlace(const std::vector<std::string>& arguments,
                                                bool root, std::string* error);

// Byte counts of a copy and what the gauge shows of them (64-bit throughout).
struct CopyProgress {
  std::uint64_t maximum = 0;
  std::uint64_t position = 0;
  std::function<void()> changed;  // after every step
  void Advance(std::uint64_t bytes) {
    position += bytes;
    if (changed) changed();
  }
};

// The bytes of the files below a folder (sub-folders counted, links followed to files).
// 0, with the message "Не могу открыть каталог " + folder, when a folder cannot be read.
std::uint64_t FolderTreeSize(const std::string& folder);

// Copies the files below `from` into `to` (created with its parents). Every copied file
// is made new (never written through a name that was there) and gets the source's mode
// less the umask, with owner write permission; progress advances by the size of each.
// replace: an existing target file is replaced, else it is left as it is (and still
// counted). False at the
// first folder that cannot be read ("Не могу открыть каталог ") or file that cannot be
// copied ("Не могу скопировать файл " + source path), with the message shown.
bool CopyFolderTree(const std::string& from, const std::string& to, CopyProgress* progress,
                    bool replace = true);

// The database an installation uses: the location that "Database.cfg" of the program
// folder names ("Db/Ruvelo.gdb" by default; a relative path joined to the folder, a
// server path as it stands).
std::string InstalledDatabase(const std::string& installFolder);
// The same for a new tree that is to take the install folder's place: a database inside
// the install folder, also one named by a full path, is the copy at the same place in the
// tree.
std::string TreeDatabase(const std::string& tree, const std::string& installFolder);
// True when the installation has a database: its file, or one on a server.
bool OldDatabaseExists(const std::string& installFolder);

// The work on the complete new tree before it takes the installation's place (the merge
// of the settings, the upgrade of the database copy, the viewer files); its folder ends
// with '/'. False stops the installation with the old one as it was.
using CompleteTree = std::function<bool(const std::string& tree)>;

// Copies the payload of the source folder ("KorvanLodex" and "Db") into the install folder.
// The files are copied into a folder beside the install folder first (the user's alone
// while it is filled; a link or a file in its place is removed, another user's folder that
// cannot be cleared stops the installation), which then receives
// what is the operator's (the "Db" folder, "Database.cfg", "Languages.cfg") and what the
// release does not ship, as links or copies (the database it uses as a copy), so the old
// installation stays as it is; `complete` works on that tree; then the tree takes the
// install folder's place as a whole, with the mode and group of the old folders (given to
// its own folder just before). In an
// installation its group may write in (the install folder, or the new one made) the
// group gets its owner's access to every file and folder the installation made, the
// database copy included. The program's dumps are not carried over; the files the
// installation rewrites become the user's own where they were another user's, and so do
// the files of operators' data another user left open to more users than their mode
// lets; all of those get that mode ("Database.cfg" included). A failure
// at any point leaves the installation as it was. An installed database stays, and the
// size of the source "Db" counts as copied. Writes the empty "UnLodex.dat".
// What an installation stopped by a crash or a kill left beside the install folder is put
// right first (*notes tells what was found). False (reason shown, the last installation
// in place) on failure.
bool CopyProgramFiles(const std::string& sourceFolder, const std::string& installFolder,
                      CopyProgress* progress, const CompleteTree& complete = {},
                      std::vector<std::string>* notes = nullptr);

// The steps at which a whole tree changes its place, for tests that stop an installation
// there (a stand-in that returns false fails the step; one that ends the process stops
// the installation as a kill would).
enum class TreeStep { Exchange, MoveAside, MoveIntoPlace, RemoveOld };
using TreeStepHook = std::function<bool(TreeStep step)>;
void SetTreeStepHook(TreeStepHook hook);

// The lock of the main program, held while it lives: no KorvanLodex of this user runs
// meanwhile, nor one of any user from the installation (its lock, made when the folder
// lacks it), nor any process that holds the installation's database; none can start
// either. Empty, with *error, while one runs.
struct MainProgramLock {
  std::unique_ptr<QLockFile> user;
  std::unique_ptr<gui::InstallationLock> installation;
};
std::unique_ptr<MainProgramLock> LockMainProgram(const std::string& installFolder,
                                                 const std::string& action, std::string* error);

// Copies the installation's database to "Archiv_yyyy_mm_dd[_n].gbk" of its folder (the
// first free name: every call makes a copy of its own) through a temporary name, checked
// for size, after removing what killed backups left there. Refused while the main program
// runs (it holds the database), and for a database on a server (the server's to back up,
// *error says so).
// *backupName is the name of the copy (also when the copy fails); false with *error.
bool BackupDatabaseFile(const std::string& installFolder, const QDate& today,
                        std::string* backupName, std::string* error);

// The desktop entry of KorvanLodex for the install folder and, where the place has a rules
// folder, the device rules that the program folder ships ("udev/*.rules"), after which
// "udevadm control --reload" (found on PATH) has udev read them. Returns the lines that
// tell the operator what became of the entry and the rules, and why a part was not done.
std::vector<std::string> RegisterProgram(const InstallPlace& place);

}  // namespace installer
