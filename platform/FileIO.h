#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// Reads a whole file. False when it cannot be opened or read (error text in *error).
bool ReadFileBytes(const std::string& path, std::string& out, std::string* error = nullptr);

// True when a regular file exists at the path.
bool FileExists(const std::string& path);

// Replaces a file as one step: the data goes to a temporary file in the same folder,
// is flushed to disk and then renamed over the old file, so a crash leaves either the
// old or the new file, never a truncated one. The new file gets the given mode.
bool WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0644,
                     std::string* error = nullptr);

// Copies a file through WriteFileAtomic; the copy has the size of the source or the
// call fails and the target is left as it was.
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace platform
