#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Why a file operation failed, in the operator's language: the text of `key` (the
// built-in `builtIn` without a dictionary), the path and the system's reason for errno.
std::string FileFailure(const std::string& key, const std::string& builtIn,
                        const std::string& path);
// Why a copy of a file is refused: fewer or more bytes were copied than the file holds (it
// changed meanwhile).
std::string IncompleteCopyText(const std::string& from);

// The largest file read whole: far above any file of the program folder (settings, the
// dictionary, forms, screen resources and language texts are a few megabytes at most), so
// that a huge file in the place of one is refused instead of filling the memory.
inline constexpr std::size_t kWholeFileLimit = std::size_t{64} << 20;

// Reads a whole regular file. False when it cannot be opened or read, is no regular file
// (a FIFO or a device in its place is not waited on) or is larger than `limit`, with the
// error text in *error.
bool ReadFileBytes(const std::string& path, std::string& out, std::string* error = nullptr,
                   std::size_t limit = kWholeFileLimit);

// Why a file is refused, in the dictionary's words: it is no regular file; it is a link
// that another user made (never followed for a write); it is larger than a file read whole
// may be.
std::string NotRegularFileText();
std::string AnotherUsersLinkText();
std::string FileOverLimitText();

// Opens a file of a folder that others may write without waiting on what is in its place,
// and keeps it only when it is a regular file. `flags` are those of open(2) (O_CLOEXEC is
// added); a file opened for writing is reached through the user's own links only
// (ResolveOwnLinks), in the folder they lead to: a folder on the way swapped for a link
// after that look fails the open. Returns the descriptor (blocking from then on), or -1
// with errno set and the reason in *reason (the texts above, or the system's).
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0600,
                    std::string* reason = nullptr);

// What a file is at a moment: when any of it differs, the file was replaced or changed.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file the path names; false when it cannot be asked (missing file).
bool ReadFileStamp(const std::string& path, FileStamp& stamp);

// True when a regular file exists at the path.
bool FileExists(const std::string& path);
// True when the path names something there that is no regular file: a FIFO, a device, a
// folder (a link is followed).
bool NoRegularFileAt(const std::string& path);
// True when anything the path can name is there (a file, a folder, ...); false only when
// it is missing (a dangling link is missing).
bool PathExists(const std::string& path);

// The file a path names after following its symbolic links, those of the folders on the
// way too: a path that names no link (a link that cannot be read is taken as it is); a
// dangling link gives the missing file it names. False when a link on the way, the last
// name or a folder, is another user's (neither this user nor root made it): a write never
// follows it; *target is then that link. One lstat for each name of the path.
bool ResolveOwnLinks(const std::string& path, std::string& target);
// True when the path, or a folder or link it leads through, is a link that another user
// made.
bool AnotherUsersLink(const std::string& path);

// The mode a file created with the given mode gets: the bits the process's umask leaves.
mode_t CreationMode(mode_t mode);

// The installation's mode of a file in a folder, for every file its users' programs and
// its installer write or lock there (the database and every copy of it, the settings, the
// operator list, "SaveList.lst", the log, the viewer link's dumps, the lock file): read and
// write for its owner, and for the folder's group where that group may write the folder (a
// group's installation); nothing for others, whatever the umask.
mode_t DataFileMode(const std::string& folder);
// The same for a folder of the mode `folderMode` (one that does not have its mode yet).
mode_t DataFileModeOfFolder(mode_t folderMode);
// DataFileMode of the folder the file's path names.
mode_t DataFileModeOfFile(const std::string& path);
// Gives a regular file of the user's own (any file, for root) the mode, by default
// DataFileMode of its folder; a link is not followed. False when the file does not get it.
bool GiveDataFileMode(const std::string& path, mode_t mode);
bool GiveDataFileMode(const std::string& path);

// Makes the temporary file beside a file that is to be replaced: target + ".tmpXXXXXX",
// opened for writing (mode 0600) and locked for as long as it stays open. First the stale
// temporaries of that file are removed (RemoveStaleTemporaries), in the same folder as the
// temporary is made: one folder opened once, not a path looked up again. Returns the open
// descriptor and sets *name, or -1 with errno set and the reason in *reason: none is made
// where the target, or a folder on its way, is a link that another user made
// (AnotherUsersLinkText). Given `folder`, the folder stays open for the steps that follow
// (a descriptor for the *at calls, which the caller closes): the last names of *name and of
// the target name the temporary and the file there, so that renaming the one to the other
// or removing it lands in the folder the temporary was made in, whatever is swapped for a
// link on the way meanwhile.
int CreateTemporaryBeside(const std::string& target, std::string* name,
                          std::string* reason = nullptr, int* folder = nullptr);

// Removes from a folder the temporaries that killed writers left of the files whose names
// `whose` accepts, whatever their age: the regular files that no writer holds locked and no
// process has open for writing. Another user's (another member's of a group's
// installation) goes only where this user may read it (a writer gives it the group's mode
// only once it is whole) and no process of its owner runs that this user may not look
// into (any where the system hides other users' processes). Nothing is removed where the
// folder is reached through a link that another user made.
void RemoveStaleTemporaries(const std::string& folder,
                            const std::function<bool(const std::string& name)>& whose);
// The same for the leftovers of killed writers that have names of their own: the files
// whose whole name `leftover` accepts.
void RemoveStaleFiles(const std::string& folder,
                      const std::function<bool(const std::string& name)>& leftover);

// What replacing a file does when its owner cannot be kept: the user is neither root nor
// its owner, or is not in its group.
enum class ForeignOwner {
  Refuse,  // the call fails and the file stays as it was
  Take,    // the new file is the user's own, with the old one's access bits (no set-id bits)
  // Take where the old file let its group write it and the new one keeps that group (the
  // user is a member): the members of a group that shares the file still write it after
  // one of them has. Refuse otherwise.
  TakeInWritingGroup,
};

// Replaces a file as one step: the data goes to a file of the folder of the file that has
// no name yet, is flushed to disk and then takes the file's name (an old file is replaced
// by a rename from a temporary name beside it), so a crash leaves either the old or the new
// file, never a truncated one. A writer killed while it writes leaves nothing else in the
// folder; one killed between the two steps of replacing an old file leaves the whole new
// file under its temporary name (as CreateTemporaryBeside names it), which the file's next
// write removes (RemoveStaleTemporaries). Where the folder's file system makes no nameless file, the data
// goes to such a temporary from the start: a writer killed then leaves it the same way.
// The folder is opened once and every step is taken in it: a folder on the way that is
// swapped for a link meanwhile leads nothing elsewhere. A symbolic link of the user's own
// is written through to its target and stays a link; another user's is refused. A file that
// is replaced keeps its mode and owner (an owner that cannot be kept is dealt with as
// `foreign` says); a new file gets CreationMode(mode): 0666 for the files the operator may
// share as the umask allows. A mode with no bits for others (DataFileMode: a file of the
// installation's users alone) is given exactly, to a new file and to a replaced one,
// whatever the umask and the mode the file had.
bool WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0666,
                     std::string* error = nullptr, ForeignOwner foreign = ForeignOwner::Refuse);

// The same for data written a part at a time: produce gives each part to the writer, which
// is false once a write failed; produce's false (its own failure) leaves the file as it was.
using FileChunkWriter = std::function<bool(std::string_view)>;
bool WriteFileAtomic(const std::string& path,
                     const std::function<bool(const FileChunkWriter&)>& produce,
                     mode_t mode = 0666, std::string* error = nullptr,
                     ForeignOwner foreign = ForeignOwner::Refuse);

// Copies a file through WriteFileAtomic; the copy has the size of the source or the
// call fails and the target is left as it was. A new target gets the mode of the source
// less the umask.
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace platform
