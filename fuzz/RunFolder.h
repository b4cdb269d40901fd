#pragma once
// The folder of one fuzz run, /tmp/kl_fuzz_<name>_<pid>/ (with a trailing '/'), made on
// first use and removed when the process ends. Messages of the code under test are dropped.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Prompt.h"

namespace fuzzing {

class RunFolder {
 public:
  explicit RunFolder(const std::string& name)
      : path_("/tmp/kl_fuzz_" + name + "_" + std::to_string(getpid()) + "/") {
    std::filesystem::create_directories(path_);
    platform::SetMessageHandler([](const std::string&) {});
  }
  ~RunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fuzzing
