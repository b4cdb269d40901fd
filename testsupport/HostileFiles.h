#pragma once
// What another user who may write a shared program folder can put in the place of one of
// its files, for the tables of tests that check the program and the installer wait on none
// of them and write through no link of that user's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace hostile {

enum class Kind {
  Fifo,
  AnotherUsersLink,
  AnotherUsersFolderLink,  // in the place of the folder of the file
  Folder,
  LinkToDevZero,
  HugeSparseFile
};

inline constexpr Kind kKinds[] = {Kind::Fifo,   Kind::AnotherUsersLink, Kind::AnotherUsersFolderLink,
                                  Kind::Folder, Kind::LinkToDevZero,    Kind::HugeSparseFile};

inline const char* Label(Kind kind) {
  switch (kind) {
    case Kind::Fifo: return "a FIFO";
    case Kind::AnotherUsersLink: return "another user's link to a file of the user's";
    case Kind::AnotherUsersFolderLink:
      return "another user's link in the place of the folder, to a folder of the user's "
             "holding what it held";
    case Kind::Folder: return "a folder";
    case Kind::LinkToDevZero: return "a link to /dev/zero";
    case Kind::HugeSparseFile: return "a sparse file of 1 GB";
  }
  return "";
}

// Makes the kinds that lead to nothing of a user's at `path` (whose place is empty): a
// FIFO, a folder, a link to /dev/zero, a sparse file of 1 GB. False for the links to a
// user's own file or folder, which the caller makes, and when it could not be made.
inline bool MakeInPlace(Kind kind, const std::string& path) {
  switch (kind) {
    case Kind::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Kind::Folder: return ::mkdir(path.c_str(), 0777) == 0;
    case Kind::LinkToDevZero: return ::symlink("/dev/zero", path.c_str()) == 0;
    case Kind::HugeSparseFile: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      const bool made = fd >= 0 && ::ftruncate(fd, off_t{1} << 30) == 0;
      if (fd >= 0) ::close(fd);
      return made;
    }
    case Kind::AnotherUsersLink:
    case Kind::AnotherUsersFolderLink: return false;
  }
  return false;
}

// What stands in a file's place (its mode, owner and size, or "missing"), to see that
// nothing replaced or wrote it.
inline std::string Standing(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
         std::to_string(st.st_size);
}

}  // namespace hostile
