#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FileIO.h"
#include "records/EngineLock.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/ChildEnd.h"

namespace {

TEST(EngineLockTest, TheEngineLockFolderIsTheUsersOwnUnlessOneIsSet) {
  TempDir dir;
  const std::string file = dir.File("file");
  platform::WriteFileAtomic(file, "");
  const std::string run = dir.File("run"), cache = dir.File("cache"), home = dir.File("home");
  std::filesystem::create_directory(run);
  const struct {
    const char* what;
    const char* lock;  // FIREBIRD_LOCK as the user left it
    std::string runtime, cacheHome;
    std::string expected;
  } cases[] = {
      {"set by the user", "/srv/locks", run, cache, "/srv/locks"},
      {"runtime folder", nullptr, run, cache, run + "/KorvanLodex/firebird"},
      {"no runtime folder", nullptr, "", cache, cache + "/KorvanLodex/firebird"},
      {"runtime folder unusable", nullptr, file, cache, cache + "/KorvanLodex/firebird"},
      {"no cache folder either", nullptr, "", "", home + "/.cache/KorvanLodex/firebird"},
  };
  for (const auto& c : cases) {
    ScopedEnv lock("FIREBIRD_LOCK", c.lock);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
    ScopedEnv cacheHome("XDG_CACHE_HOME", c.cacheHome.empty() ? nullptr : c.cacheHome.c_str());
    ScopedEnv homeFolder("HOME", home.c_str());
    EXPECT_EQ(c.expected, records::UseOwnEngineLockFolder()) << c.what;
    EXPECT_EQ(c.expected, std::getenv("FIREBIRD_LOCK")) << c.what;
    if (c.lock) continue;
    struct stat info {};
    ASSERT_EQ(0, ::stat(c.expected.c_str(), &info)) << c.what;
    EXPECT_EQ(0700u, info.st_mode & 07777) << c.what;
  }
}

#ifdef KL_TEST_MKDB
// Runs the database tool as another user, with the given FIREBIRD_LOCK (null: unset);
// its exit status.
int RunToolAs(uid_t user, const char* lock, const std::string& runtime,
              const std::string& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(90);
    lock ? ::setenv("FIREBIRD_LOCK", lock, 1) : ::unsetenv("FIREBIRD_LOCK");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HOME", runtime.c_str(), 1);
    ::execl(KL_TEST_MKDB, KL_TEST_MKDB, folder.c_str(), KL_TEST_DIST_TABLES,
            static_cast<char*>(nullptr));
    ::_exit(91);
  }
  int status = 0;
  if (!WaitForChild(child, &status) || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A machine-wide lock folder made by another account (root, 0770) stops a program that
// uses it; the tools of this system use the user's own and build the database. The
// machine-wide folder is one of the test's, made as the engine would make it: the
// engine's own one stays as it is.
TEST(EngineLockTest, TheDatabaseToolWorksWhenTheMachineWideLockFolderIsAnotherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const uid_t nobody = 65534;
  TempDir dir;
  const std::string shared = dir.File("firebird");
  ASSERT_EQ(0, ::mkdir(shared.c_str(), 0770));
  ASSERT_EQ(0, ::chmod(shared.c_str(), 0770));
  const std::string runtime = dir.File("run"), folder = dir.File("KorvanLodex");
  for (const std::string& path : {dir.Path(), runtime, folder}) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(0, ::chown(path.c_str(), nobody, nobody));
  }
  EXPECT_NE(0, RunToolAs(nobody, shared.c_str(), runtime, folder)) << "the shared folder refuses";
  EXPECT_FALSE(platform::FileExists(folder + "/Db/Ruvelo.gdb"));
  EXPECT_EQ(0, RunToolAs(nobody, nullptr, runtime, folder));
  EXPECT_TRUE(platform::FileExists(folder + "/Db/Ruvelo.gdb"));
  EXPECT_TRUE(std::filesystem::is_directory(runtime + "/KorvanLodex/firebird"));
}
#endif

}  // namespace
