#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/ByteReader.h"
#include "platform/FileIO.h"
#include "platform/NumberFormat.h"
#include "platform/ProgramFolder.h"
#include "platform/SharedLibrary.h"
#include "platform/TextCodec.h"
#include "testsupport/CommaLocale.h"
#include "testsupport/RenameHook.h"
#include "testsupport/WriterAtWork.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// While set, the process's file system makes no file without a name, as some do: a whole-file
// writer goes through a named temporary from the start.
bool g_noNamelessFiles = false;
}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  using Real = int (*)(int, const char*, int, ...);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (g_noNamelessFiles && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(folder, path, flags, mode);
}

TEST(TextCodec, RoundTripsCyrillicAndWesternPages) {
  const std::string utf8 = "Толщиномер №5 ёЁ";
  std::string cp = Utf8ToCp1251(utf8);
  EXPECT_EQ(cp.size(), Utf8Length(utf8));
  EXPECT_EQ(static_cast<unsigned char>(cp[0]), 0xD2);  // Т
  EXPECT_EQ(Cp1251ToUtf8(cp), utf8);

  const std::string spanish = "Informe de espesor: año, é";
  EXPECT_EQ(Cp1252ToUtf8(Utf8ToCp1252(spanish)), spanish);
  // Characters the page lacks become '?'.
  EXPECT_EQ(Utf8ToCp1252("Ж"), "?");
  EXPECT_EQ(Utf8ToCp1251("\xFF"), "?");
}

TEST(TextCodec, ValidatesUtf8AndReadsLegacyConfigAs1251) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("Привет"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xD0"));              // cut sequence
  EXPECT_EQ(DecodeConfigText("\xCF\xF0\xE8"), "При");  // Windows-1251 bytes
  EXPECT_EQ(DecodeConfigText("\xEF\xBB\xBFText"), "Text");
}

TEST(TextCodec, LimitsCountCharactersNotBytes) {
  EXPECT_EQ(Utf8Left("Привет", 3), "При");
  EXPECT_EQ(Utf8Left("ab", 5), "ab");
  EXPECT_EQ(Utf8LeftBytes("Привет", 5), "Пр");  // 5 bytes would split "и"
  const char field[6] = {'a', 'b', 0, 'c', 'd', 'e'};
  EXPECT_EQ(FixedText(field, 6), "ab");
  const char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(FixedText(full, 3), "xyz");
}

TEST(ByteReader, ReadsLittleEndianAndStopsAtTheLimit) {
  ByteWriter w;
  w.U16(0x0103).U32(0xAABBCCDD).F32(2.5f).I16(-2);
  std::string bytes = w.Take();
  ByteReader r(bytes);
  EXPECT_EQ(r.U16(), 0x0103);
  EXPECT_EQ(r.U32(), 0xAABBCCDDu);
  EXPECT_FLOAT_EQ(r.F32(), 2.5f);
  EXPECT_EQ(r.I16(), -2);
  EXPECT_TRUE(r.Ok());
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.U32(), 0u);  // past the end: zero, and the reader stays failed
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(r.Position(), bytes.size());

  ByteReader s(bytes);
  EXPECT_FALSE(s.Skip(bytes.size() + 1));
  EXPECT_TRUE(ByteReader(bytes).Skip(bytes.size()));
  ByteReader t(bytes);
  ByteReader sub = t.Sub(2);
  EXPECT_EQ(sub.U16(), 0x0103);
  EXPECT_EQ(sub.U8(), 0);
  EXPECT_FALSE(sub.Ok());
  EXPECT_TRUE(t.Ok());
  EXPECT_TRUE(t.View(100).empty());
  EXPECT_FALSE(t.Ok());
}

TEST(FileIO, AtomicWriteReplacesWholeFileAndKeepsMode) {
  fs::path dir = fs::temp_directory_path() / ("kl_fileio_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "a.cfg").string();
  ASSERT_TRUE(WriteFileAtomic(path, "first", 0600));
  ASSERT_TRUE(WriteFileAtomic(path, "second", 0600));
  std::string data;
  ASSERT_TRUE(ReadFileBytes(path, data));
  EXPECT_EQ(data, "second");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A file kept open to others stays so for a plain write and is closed by a private one.
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  const struct {
    mode_t asked, after;
  } writes[] = {{0644, 0664}, {0600, 0600}};
  for (const auto& w : writes) {
    ASSERT_TRUE(WriteFileAtomic(path, "third", w.asked));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, w.after) << std::oct << w.asked;
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_FALSE(WriteFileAtomic((dir / "missing" / "b.cfg").string(), "x"));
  EXPECT_FALSE(ReadFileBytes((dir / "none").string(), data));
  fs::remove_all(dir);
}

// New files take what the umask leaves of the mode asked for: 0666 for a shared file,
// 0600 for a private one; a copy what it leaves of the source's mode.
TEST(FileIO, NewFilesFollowTheUmask) {
  fs::path dir = fs::temp_directory_path() / ("kl_umask_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const mode_t previous = ::umask(022);
  const struct {
    mode_t umask, shared, priv, copy;
  } cases[] = {{077, 0600, 0600, 0600}, {022, 0644, 0600, 0640}, {002, 0664, 0600, 0660}};
  for (const auto& c : cases) {
    ::umask(c.umask);
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(CreationMode(0666), c.shared);
    const std::string shared = (dir / "shared").string(), priv = (dir / "private").string();
    const std::string source = (dir / "source").string(), copy = (dir / "copy").string();
    ASSERT_TRUE(WriteFileAtomic(shared, "x"));
    ASSERT_TRUE(WriteFileAtomic(priv, "x", 0600));
    ASSERT_TRUE(WriteFileAtomic(source, "x"));
    ASSERT_EQ(chmod(source.c_str(), 0660), 0);
    ASSERT_TRUE(CopyFileAtomic(source, copy));
    struct stat st {};
    for (const auto& [path, mode] : {std::pair{shared, c.shared}, {priv, c.priv}, {copy, c.copy}}) {
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, mode) << path << " umask " << std::oct << c.umask;
    }
  }
  ::umask(previous);
  fs::remove_all(dir);
}

// The names a folder holds.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A writer killed with SIGKILL at a moment of its write (before its first part, after some
// parts of a file of several) leaves the folder as it was: the earlier file whole, or no file
// where there was none, and no other entry; the write that is not killed leaves the new file
// whole and nothing else.
TEST(FileIO, AWriterKilledMidWriteLeavesOnlyTheEarlierFile) {
  const fs::path dir = fs::temp_directory_path() / ("kl_killed_" + std::to_string(getpid()));
  const std::string path = (dir / "table.xls").string();
  const std::string part(64 << 10, 'r');
  constexpr int kParts = 8;
  const auto produce = [&part](int killedAt, int told) {
    return [&part, killedAt, told](const FileChunkWriter& write) {
      for (int i = 0; i < kParts; ++i) {
        if (i == killedAt) {
          (void)!::write(told, "w", 1);
          for (;;) ::pause();
        }
        if (!write(part)) return false;
      }
      return true;
    };
  };
  for (const bool earlier : {false, true}) {
    for (const int killedAt : {0, 3}) {
      SCOPED_TRACE(std::string(earlier ? "over an earlier file" : "a new file") +
                   ", killed after part " + std::to_string(killedAt));
      fs::remove_all(dir);
      fs::create_directories(dir);
      if (earlier) {
        ASSERT_TRUE(WriteFileAtomic(path, "earlier"));
      }
      int told[2];
      ASSERT_EQ(::pipe(told), 0);
      const pid_t writer = ::fork();
      ASSERT_NE(writer, -1);
      if (writer == 0) {
        ::close(told[0]);
        WriteFileAtomic(path, produce(killedAt, told[1]));
        ::_exit(0);
      }
      ::close(told[1]);
      char mark = 0;
      ASSERT_EQ(::read(told[0], &mark, 1), 1) << "the writer ended before the moment";
      ::close(told[0]);
      ::kill(writer, SIGKILL);
      int status = 0;
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(Entries(dir), earlier ? std::set<std::string>{"table.xls"} : std::set<std::string>{});
      std::string text;
      EXPECT_EQ(ReadFileBytes(path, text), earlier);
      EXPECT_EQ(text, earlier ? "earlier" : "");
    }
  }
  ASSERT_TRUE(WriteFileAtomic(path, produce(kParts, -1)));
  EXPECT_EQ(Entries(dir), std::set<std::string>{"table.xls"});
  std::string text;
  ASSERT_TRUE(ReadFileBytes(path, text));
  EXPECT_EQ(text.size(), part.size() * kParts);
  fs::remove_all(dir);
}

// The temporaries a killed writer left are removed when the file is next written, however
// soon after the kill: only those of that file, not held by a writer that is still at work
// (locked, or open for writing in another process).
TEST(FileIO, StaleTemporariesOfTheFileGoAtItsNextWrite) {
  fs::path dir = fs::temp_directory_path() / ("kl_stale_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "a.cfg").string();
  // Old: unchanged for an hour; new: changed just now, stamped an hour ahead so that it is
  // still new when the write comes, however slowly a loaded machine gets there. Its age
  // keeps none.
  const struct {
    const char* name;
    bool old;
    bool held;  // locked by a writer at work
    bool open;  // open for writing in another process, which takes no lock
    bool removed;
  } temporaries[] = {
      {"a.cfg.tmpAb12Cd", true, false, false, true},
      {"a.cfg.tmpZZZZZZ", true, false, false, true},
      {"a.cfg.tmpNew123", false, false, false, true},
      {"a.cfg.tmpHeld12", true, true, false, false},
      {"a.cfg.tmpHeldNw", false, true, false, false},
      {"a.cfg.tmpOpen12", true, false, true, false},
      {"b.cfg.tmpAb12Cd", true, false, false, false},
      {"a.cfg.tmpAb12Cde", true, false, false, false},
      {"a.cfg.bak123456", true, false, false, false},
  };
  std::vector<std::unique_ptr<WriterAtWork>> writers;
  std::vector<pid_t> others;
  for (const auto& t : temporaries) {
    const std::string file = (dir / t.name).string();
    ASSERT_TRUE(WriteFileAtomic(file, "partial"));
    const std::time_t when = std::time(nullptr) + (t.old ? -3600 : 3600);
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    if (t.held) {
      writers.push_back(std::make_unique<WriterAtWork>(file));
      ASSERT_TRUE(writers.back()->Holds());
    }
    if (t.open) {
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_NE(child, -1);
      if (child == 0) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
        (void)!::write(ready[1], fd >= 0 ? "1" : "0", 1);
        for (;;) ::pause();
      }
      others.push_back(child);
      char answer = 0;
      ::close(ready[1]);
      ASSERT_EQ(::read(ready[0], &answer, 1), 1);
      ::close(ready[0]);
      ASSERT_EQ(answer, '1');
    }
  }
  ASSERT_TRUE(WriteFileAtomic(path, "new"));
  for (const auto& t : temporaries)
    EXPECT_EQ(fs::exists(dir / t.name), !t.removed) << t.name;
  writers.clear();
  for (pid_t child : others) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // Once its writer is gone it is stale like any other.
  ASSERT_TRUE(WriteFileAtomic(path, "newer"));
  EXPECT_FALSE(fs::exists(dir / "a.cfg.tmpOpen12"));
  fs::remove_all(dir);
}

// A writer holds its temporary locked until the temporary has the file's name: a sweep of
// the temporaries that killed writers left, run (as another start runs it) in the moment the
// writer gives the whole temporary the file's name, leaves it, and the write replaces the
// file. So for a write through a file without a name, and for one through a named temporary
// from the start, where the file system makes no file without a name.
TEST(FileIO, ASweepAsTheTemporaryTakesTheFilesNameLeavesIt) {
  fs::path dir = fs::temp_directory_path() / ("kl_sweep_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "a.cfg").string();
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "a file without a name" : "a named temporary");
    ASSERT_TRUE(WriteFileAtomic(path, "old"));
    int sweeps = 0;
    renamehook::Before = [&](const char*, const char*) {
      ++sweeps;
      RemoveStaleTemporaries(dir.string(), [](const std::string& name) { return name == "a.cfg"; });
    };
    g_noNamelessFiles = !nameless;
    std::string error;
    EXPECT_TRUE(WriteFileAtomic(path, "new", 0666, &error)) << error;
    g_noNamelessFiles = false;
    renamehook::Before = nullptr;
    EXPECT_EQ(sweeps, 1);
    std::string text;
    EXPECT_TRUE(ReadFileBytes(path, text));
    EXPECT_EQ(text, "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "a temporary stayed";
  }
  fs::remove_all(dir);
}

// In a group's installation a member's write removes the temporary another member's killed
// writer left, where it may: the temporary has the group's mode (a writer gives it that only
// once it is whole), its lock is free and no process of that member runs, whose descriptors
// the writing member may not look into. Run as root: the members are the account "nobody"
// and an unused account of nobody's group; otherwise there is no other member to be.
TEST(FileIO, AnotherMembersTemporaryGoesOnlyWhereNoProcessOfTheirsRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "another member's files need root to be made";
  constexpr uid_t kMember = 54501, kWriter = 65534;
  constexpr gid_t kGroup = 65534;
  const fs::path dir = fs::temp_directory_path() / ("kl_member_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(::chown(dir.c_str(), kWriter, kGroup), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 02770), 0);
  const std::string path = (dir / "a.cfg").string();
  const std::string leftover = path + ".tmpMemb3r";
  const auto leave = [&](mode_t mode) {
    ASSERT_TRUE(WriteFileAtomic(leftover, "the other member's whole new file"));
    ASSERT_EQ(::chown(leftover.c_str(), kMember, kGroup), 0);
    ASSERT_EQ(::chmod(leftover.c_str(), mode), 0);
  };
  // The writing member's write of the file, in a process of its own; whether the other
  // member's temporary stood afterwards.
  const auto writeStays = [&] {
    const pid_t writer = ::fork();
    if (writer == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kWriter) != 0)
        ::_exit(90);
      ::_exit(WriteFileAtomic(path, "written") ? 0 : 91);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return fs::exists(leftover);
  };
  // A process of the other member, which holds nothing of the folder.
  const auto memberRuns = [&] {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t member = ::fork();
    if (member == 0) {
      if (::setgid(kGroup) != 0 || ::setuid(kMember) != 0) ::_exit(90);
      (void)!::write(ready[1], "1", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char mark = 0;
    EXPECT_EQ(::read(ready[0], &mark, 1), 1);
    ::close(ready[0]);
    return member;
  };

  leave(0600);
  EXPECT_TRUE(writeStays()) << "one the writing member may not read went";
  leave(0660);
  {
    const WriterAtWork atWork(leftover);
    ASSERT_TRUE(atWork.Holds());
    EXPECT_TRUE(writeStays()) << "one a writer at work holds went";
  }
  const pid_t member = memberRuns();
  EXPECT_TRUE(writeStays()) << "one went while a process of its owner ran";
  ::kill(member, SIGKILL);
  ::waitpid(member, nullptr, 0);
  EXPECT_FALSE(writeStays()) << "one that nothing held stayed";
  fs::remove_all(dir);
}

// A write follows a link of the user's own and one of root's, as the last name of the path
// or as a folder on its way, also where an own link's target leads through it; a link
// that another user made is followed by no write, wherever on the way it stands: the write
// is refused with that reason and the file it leads to stays as it was. As root the other
// user is an unused account; otherwise only the user's own links can be made.
TEST(FileIO, AWriteFollowsNoLinkAnotherUserMadeOnItsWay) {
  const bool root = ::geteuid() == 0;
  constexpr uid_t kOther = 54501;
  const struct {
    const char* way;
    uid_t owner;   // of the link
    bool folder;   // the link stands for the file's folder, not the file
    bool throughOwn;  // the path names an own link whose target leads through this one
  } cases[] = {
      {"own link as the file", ::geteuid(), false, false},
      {"own link as the folder", ::geteuid(), true, false},
      {"root's link as the file", 0, false, false},
      {"root's link as the folder", 0, true, false},
      {"another user's link as the file", kOther, false, false},
      {"another user's link as the folder", kOther, true, false},
      {"another user's link as the folder of an own link's target", kOther, true, true},
  };
  for (const auto& c : cases) {
    if (!root && c.owner != ::geteuid()) continue;
    SCOPED_TRACE(c.way);
    const fs::path dir = fs::temp_directory_path() / ("kl_links_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    const std::string file = (dir / "real" / "a.cfg").string();
    ASSERT_TRUE(WriteFileAtomic(file, "old"));
    const std::string link = (dir / "link").string();
    ASSERT_EQ(::symlink(c.folder ? "real" : "real/a.cfg", link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);
    std::string path = c.folder ? link + "/a.cfg" : link;
    if (c.throughOwn) {
      ASSERT_EQ(::symlink(path.c_str(), (dir / "mine").c_str()), 0);
      path = (dir / "mine").string();
    }
    const bool followed = c.owner != kOther;
    std::string target;
    EXPECT_EQ(ResolveOwnLinks(path, target), followed);
    EXPECT_EQ(target, followed ? fs::canonical(file).string() : link);
    EXPECT_EQ(AnotherUsersLink(path), !followed);
    std::string error, reason, temporary;
    EXPECT_EQ(WriteFileAtomic(path, "new", 0666, &error), followed);
    const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND, 0600, &reason);
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(fd >= 0, followed);
    const int made = CreateTemporaryBeside(path, &temporary, &reason);
    if (made >= 0) {
      ::close(made);
      ::unlink(temporary.c_str());
    }
    EXPECT_EQ(made >= 0, followed);
    std::string text;
    ASSERT_TRUE(ReadFileBytes(file, text));
    EXPECT_EQ(text, followed ? "new" : "old");
    if (!followed) {
      EXPECT_NE(error.find(AnotherUsersLinkText()), std::string::npos) << error;
      EXPECT_EQ(reason, AnotherUsersLinkText());
      EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
    }
    struct stat st {};
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was replaced";
    fs::remove_all(dir);
  }
}

// A folder on a write's way that is swapped for a link while the data is written (as a
// member of a group may do to a folder the group shares) leads no part of the write
// elsewhere: the whole file lands in the folder that was looked at, moved aside, and the
// folder the link leads to keeps what it held. The file's own folder or one above it; a new
// file or one replaced.
TEST(FileIO, AFolderSwappedForALinkDuringAWriteKeepsTheWriteWhereItBegan) {
  const fs::path dir = fs::temp_directory_path() / ("kl_swapped_" + std::to_string(getpid()));
  for (const std::string swapped : {"grp/d", "grp"}) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(swapped + (earlier ? ", over an earlier file" : ", a new file"));
      fs::remove_all(dir);
      fs::create_directories(dir / "grp" / "d");
      fs::create_directories(dir / "home" / "d");
      for (const char* own : {"x.cfg", "d/x.cfg"})
        ASSERT_TRUE(WriteFileAtomic((dir / "home" / own).string(), "the member's own"));
      const std::string path = (dir / "grp" / "d" / "x.cfg").string();
      if (earlier) {
        ASSERT_TRUE(WriteFileAtomic(path, "earlier"));
      }
      std::string error;
      const bool written = WriteFileAtomic(
          path,
          [&](const FileChunkWriter& write) {
            fs::rename(dir / swapped, dir / (swapped + ".old"));
            fs::create_directory_symlink(dir / "home", dir / swapped);
            return write("new");
          },
          0666, &error);
      EXPECT_TRUE(written) << error;
      std::string text;
      EXPECT_TRUE(ReadFileBytes((dir / (swapped + ".old")).string() +
                                    path.substr((dir / swapped).string().size()),
                                text));
      EXPECT_EQ(text, "new");
      EXPECT_EQ(Entries(dir / "home"), (std::set<std::string>{"d", "x.cfg"}));
      EXPECT_EQ(Entries(dir / "home" / "d"), std::set<std::string>{"x.cfg"});
      for (const char* own : {"x.cfg", "d/x.cfg"}) {
        ASSERT_TRUE(ReadFileBytes((dir / "home" / own).string(), text));
        EXPECT_EQ(text, "the member's own") << own;
      }
    }
  }
  fs::remove_all(dir);
}

TEST(ProgramFolder, IsTheExecutablesFolderUnlessOverridden) {
  std::string self = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  EXPECT_EQ(ProgramFolder(), self);
  EXPECT_EQ(ModuleFolder(reinterpret_cast<const void*>(&ProgramFolder)), self);
  SetProgramFolderOverride("/tmp/x");
  EXPECT_EQ(ProgramFile("RESOURCE\\a.rsp"), "/tmp/x/RESOURCE/a.rsp");
  SetProgramFolderOverride("");
  EXPECT_EQ(ProgramFolder(), self);
}

TEST(SharedLibrary, LoadsByAbsolutePathOnly) {
  SharedLibrary lib;
  EXPECT_FALSE(lib.Open("libc.so.6"));
  EXPECT_FALSE(lib.Error().empty());
  EXPECT_FALSE(lib.Open("/nonexistent/Plugin.so"));
  EXPECT_FALSE(lib.Error().empty());
}

TEST(NumberFormat, IgnoresTheProcessLocale) {
  ASSERT_TRUE(testsupport::MakeCommaLocale(KL_TEST_BINARY_DIR "/locale"))
      << "localedef could not make " << testsupport::kCommaLocale;
  locale_t comma = newlocale(LC_ALL_MASK, testsupport::kCommaLocale, static_cast<locale_t>(0));
  ASSERT_NE(comma, static_cast<locale_t>(0));
  locale_t old = uselocale(comma);
  // The locale in force does write a decimal comma: the checks below can fail.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");

  EXPECT_EQ(FormatC("%.2f", 5.0), "5.00");
  EXPECT_EQ(FormatCComma("%5.1f", 12.34), " 12,3");
  double v = 0;
  EXPECT_TRUE(ParseDouble(" 3,25 ", v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_TRUE(ParseDouble("3.25", v));
  EXPECT_DOUBLE_EQ(v, 3.25);
  EXPECT_FALSE(ParseDouble("3.2x", v));
  EXPECT_FALSE(ParseDouble("", v));
  uselocale(old);
  freelocale(comma);
}
