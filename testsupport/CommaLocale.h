#pragma once
// A locale that writes numbers with a decimal comma ("ru_RU.UTF-8"), made for the tests
// with localedef into a folder of the build and found through LOCPATH, so that tests can
// prove that number formatting and parsing do not follow the process locale.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline constexpr char kCommaLocale[] = "ru_RU.UTF-8";

// Makes the locale below folder (once; later calls find it there) and sets LOCPATH to the
// folder. True when the locale is there.
inline bool MakeCommaLocale(const std::string& folder) {
  const std::string target = folder + "/" + kCommaLocale;
  struct stat st {};
  if (stat((target + "/LC_NUMERIC").c_str(), &st) != 0) {
    const std::string command = "mkdir -p '" + folder + "' && localedef -i ru_RU -f UTF-8 '" +
                                target + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());  // warnings give exit code 1; the files tell
  }
  if (stat((target + "/LC_NUMERIC").c_str(), &st) != 0) return false;
  setenv("LOCPATH", folder.c_str(), 1);
  return true;
}

}  // namespace testsupport
