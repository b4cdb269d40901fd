#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "testsupport/TempDir.h"
#include "testsupport/ChildEnd.h"
#include "platform/ByteReader.h"
#include "platform/SharedLibrary.h"
#include "platform/TextCodec.h"
#include "shmem/SharedMapping.h"
#include "shmem/Zentiq.h"

namespace {

const std::string kLibrary = std::string(KL_TEST_DIST_DIR) + "/Zentiq.so";
const std::string kDataName = shmem::UserMappingName("SharedMapData");
const std::string kBufferName = shmem::UserMappingName("SharedMapBuffer");
constexpr std::size_t kDataSize = 100;

// The blocks are shared by all processes of the user, so test runs of several build
// folders take turns.
class TakeTurns : public testing::Environment {
 public:
  void SetUp() override {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kl_shmem_tests." + std::to_string(geteuid()) + ".lock"))
                           .string();
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    ASSERT_GE(fd_, 0) << path;
    ASSERT_EQ(flock(fd_, LOCK_EX), 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};
testing::Environment* const gTurns = testing::AddGlobalTestEnvironment(new TakeTurns);

// One load of Zentiq.so and its exports.
struct Zentiq {
  platform::SharedLibrary lib;
  GetDLLDataFn getData = nullptr;
  GetBufferFn getBuffer = nullptr;
  CreateBufferFn create = nullptr;
  CloseBufferFn close = nullptr;

  bool Load(const std::string& path) {
    if (!lib.Open(path)) return false;
    getData = lib.Function<GetDLLDataFn>("_GetDLLData");
    getBuffer = lib.Function<GetBufferFn>("_GetBuffer");
    create = lib.Function<CreateBufferFn>("_CreateBuffer");
    close = lib.Function<CloseBufferFn>("_CloseBuffer");
    return getData && getBuffer && create && close;
  }
  unsigned char* Data() const { return static_cast<unsigned char*>(getData()); }
  std::pair<unsigned char*, int> Buffer() const {
    int sentinel = 0;
    void* view = &sentinel;  // must be overwritten
    int size = getBuffer(&view);
    return {static_cast<unsigned char*>(view), size};
  }
};

bool NameExists(const std::string& name) {
  int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Leaves a block behind as a process does that ends without closing it.
void LeaveBlock(const std::string& name, std::size_t size, mode_t mode, unsigned char fill) {
  shm_unlink(name.c_str());
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchmod(fd, mode), 0);
  std::string bytes(size, static_cast<char>(fill));
  ASSERT_EQ(pwrite(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
  close(fd);
}

bool AllBytes(const unsigned char* p, std::size_t from, std::size_t to, unsigned char value) {
  for (std::size_t i = from; i < to; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

// The three fields the library writes into the data block.
bool HasFields(const unsigned char* block) {
  const std::string text = platform::Utf8ToCp1251("Данные для Автомата");
  platform::ByteReader r(block, kDataSize);
  bool ok = text.size() == 19 && r.View(19) == text && r.U8() == 0;
  r.Seek(80);
  ok = ok && r.U32() == 3108 && r.U8() == '#';
  return ok && r.Ok();
}

class ZentiqTest : public testing::Test {
 protected:
  void SetUp() override {
    // Whatever an earlier, broken run left behind.
    shm_unlink(kDataName.c_str());
    shm_unlink(kBufferName.c_str());
  }
};

TEST_F(ZentiqTest, DataBlockIsFilledAtLoadPrivateToTheUserAndRemovedAtUnload) {
  Zentiq z;
  ASSERT_TRUE(z.Load(kLibrary)) << z.lib.Error();
  const unsigned char* data = z.Data();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(HasFields(data));
  EXPECT_TRUE(AllBytes(data, 20, 80, 0));
  EXPECT_TRUE(AllBytes(data, 85, kDataSize, 0));

  int fd = shm_open(kDataName.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_size, static_cast<off_t>(kDataSize));

  z.lib.Close();
  EXPECT_FALSE(NameExists(kDataName));
}

TEST_F(ZentiqTest, BufferCreateGetAndClose) {
  Zentiq z;
  ASSERT_TRUE(z.Load(kLibrary)) << z.lib.Error();
  EXPECT_EQ(z.Buffer(), std::make_pair(static_cast<unsigned char*>(nullptr), 0));
  EXPECT_EQ(z.close(), 0);

  ASSERT_EQ(z.create(64), 64);
  auto [first, firstSize] = z.Buffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(firstSize, 64);
  EXPECT_TRUE(AllBytes(first, 0, 64, 0));
  std::memset(first, 0x5A, 64);

  // The first buffer is released before the second is made, so a larger one is fresh.
  ASSERT_EQ(z.create(128), 128);
  auto [second, secondSize] = z.Buffer();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(secondSize, 128);
  EXPECT_TRUE(AllBytes(second, 0, 128, 0));

  for (int bad : {0, -1}) {
    EXPECT_EQ(z.create(bad), 0) << bad;
    EXPECT_EQ(z.Buffer(), std::make_pair(static_cast<unsigned char*>(nullptr), 128)) << bad;
  }

  ASSERT_EQ(z.create(32), 32);
  EXPECT_NE(z.close(), 0);
  EXPECT_EQ(z.close(), 0);
  EXPECT_EQ(z.Buffer(), std::make_pair(static_cast<unsigned char*>(nullptr), 32));
  EXPECT_EQ(z.getBuffer(nullptr), 32);  // no place for the view: only the size
  EXPECT_FALSE(NameExists(kBufferName));
  EXPECT_TRUE(NameExists(kDataName));
}

TEST_F(ZentiqTest, BlocksAreReleasedWhenTheProcessEnds) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ends without unloading the library, as most processes do.
    void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) _exit(1);
    auto create = reinterpret_cast<CreateBufferFn>(dlsym(lib, "_CreateBuffer"));
    if (!create || create(64) != 64) _exit(2);
    if (!NameExists(kDataName) || !NameExists(kBufferName)) _exit(3);
    std::exit(0);
  }
  int status = 0;
  ASSERT_TRUE(WaitForChild(child, &status)) << "a child did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(NameExists(kDataName));
  EXPECT_FALSE(NameExists(kBufferName));
}

// Processes that open and close one block at once, each at its own size: every view
// they get is backed to its end, and the last one out removes the name.
TEST_F(ZentiqTest, ProcessesOpeningAndClosingAtOnceNeverMapPastTheBlock) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 300;
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      const std::size_t size = 4096 * (p + 1);
      int opened = 0;
      for (int round = 0; round < kRounds; ++round) {
        shmem::SharedMapping block;
        if (!block.Open(kBufferName, size)) {
          if (errno != EINVAL) _exit(1);  // only "held smaller" may refuse
          continue;
        }
        ++opened;
        std::memset(block.Data(), p, size);  // a view past the block would fault here
        if (!block.Close()) _exit(2);
      }
      _exit(p == 0 && opened != kRounds ? 3 : 0);  // the smallest is never refused
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_TRUE(WaitForChild(child, &status)) << "a child did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_FALSE(NameExists(kBufferName));
}

// Holds the size of files this process may make to a limit while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  struct rlimit saved_ = {};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(ZentiqTest, BufferThatCannotBeMadeIsReportedAndRemovedAtOnce) {
  Zentiq z;
  ASSERT_TRUE(z.Load(kLibrary)) << z.lib.Error();
  ASSERT_EQ(z.create(4096), 4096);
  {
    FileSizeLimit limit(1 << 20);
    EXPECT_EQ(z.create(2 << 20), 0);
  }
  EXPECT_EQ(z.Buffer(), std::make_pair(static_cast<unsigned char*>(nullptr), 4096));
  EXPECT_FALSE(NameExists(kBufferName));
  EXPECT_EQ(z.create(2 << 20), 2 << 20);
}

// A forked child loads its own copy of the library, so it opens both blocks by name as
// any other process of the user would. At the end it unloads both its copy and the
// library it took over from the parent.
int RunPeer(const std::string& copy, Zentiq& inherited) {
  const unsigned char* parentData = inherited.Data();
  Zentiq peer;
  if (!peer.Load(copy)) return 1;
  unsigned char* data = peer.Data();
  if (!data || data == parentData) return 2;
  if (data[50] != 0x11) return 3;         // the parent's byte
  if (!HasFields(data)) return 4;         // rewritten by this load
  data[51] = 0x22;
  if (peer.create(64) != 0) return 5;     // the parent holds the buffer at 32 bytes
  if (peer.Buffer().first != nullptr) return 6;
  if (peer.create(16) != 16) return 7;    // a smaller view of the same buffer
  unsigned char* buffer = peer.Buffer().first;
  for (int i = 0; i < 16; ++i) {
    if (buffer[i] != i) return 8;
  }
  buffer[0] = 0xEE;
  if (peer.close() == 0) return 9;
  peer.lib.Close();
  inherited.lib.Close();
  return 0;
}

TEST_F(ZentiqTest, ForkedChildSeesAndChangesTheSameBytes) {
  TempDir dir;
  const std::string copy = dir.File("Zentiq.so");
  std::filesystem::copy_file(kLibrary, copy);

  Zentiq z;
  ASSERT_TRUE(z.Load(kLibrary)) << z.lib.Error();
  unsigned char* data = z.Data();
  ASSERT_NE(data, nullptr);
  std::memset(data + 80, 0, 5);  // the child's load writes the fields again
  data[50] = 0x11;
  ASSERT_EQ(z.create(32), 32);
  unsigned char* buffer = z.Buffer().first;
  for (int i = 0; i < 32; ++i) buffer[i] = static_cast<unsigned char>(i);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(RunPeer(copy, z));
  int status = 0;
  ASSERT_TRUE(WaitForChild(child, &status)) << "a child did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child failed check " << WEXITSTATUS(status);

  EXPECT_TRUE(HasFields(data));
  EXPECT_EQ(data[51], 0x22);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(buffer[31], 31);
  // The child's unloads left both blocks to the parent, which still holds them.
  EXPECT_TRUE(NameExists(kDataName));
  EXPECT_TRUE(NameExists(kBufferName));
  EXPECT_NE(z.close(), 0);
  EXPECT_FALSE(NameExists(kBufferName));
  z.lib.Close();
  EXPECT_FALSE(NameExists(kDataName));
}

TEST_F(ZentiqTest, LoadTakesOverLeftoversAndRefusesUnsafeOrSmallerBlocks) {
  enum Found { LeftOver, Held };
  struct Case {
    const char* what;
    Found found;
    std::size_t size;
    mode_t mode;
    bool loads;
    bool fresh;  // the block starts with zero bytes
  };
  const Case cases[] = {
      {"left over, smaller", LeftOver, 16, 0600, true, true},
      {"left over, larger", LeftOver, 300, 0600, true, true},
      {"left over, open to others", LeftOver, kDataSize, 0644, false, false},
      {"held, smaller", Held, 50, 0600, false, false},
      {"held, larger", Held, 200, 0600, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shmem::SharedMapping holder;
    if (c.found == LeftOver) {
      LeaveBlock(kDataName, c.size, c.mode, 0x77);
    } else {
      ASSERT_TRUE(holder.Open(kDataName, c.size));
      std::memset(holder.Data(), 0x77, c.size);
    }

    Zentiq z;
    ASSERT_TRUE(z.Load(kLibrary)) << z.lib.Error();
    const unsigned char* data = z.Data();
    EXPECT_EQ(data != nullptr, c.loads);
    if (data) {
      EXPECT_TRUE(HasFields(data));
      EXPECT_TRUE(AllBytes(data, 20, 80, c.fresh ? 0 : 0x77));
    }
    if (c.found == Held) {
      const auto* held = static_cast<const unsigned char*>(holder.Data());
      EXPECT_EQ(HasFields(held), c.loads);
      EXPECT_TRUE(AllBytes(held, kDataSize, c.size, 0x77));  // never written past
      if (!c.loads) {
        EXPECT_TRUE(AllBytes(held, 0, c.size, 0x77));
      }
    }
    if (!c.loads) {
      EXPECT_TRUE(NameExists(kDataName));  // a refused block is left as it is
    }
    z.lib.Close();
    holder.Close();
    shm_unlink(kDataName.c_str());
  }
}

TEST_F(ZentiqTest, ExportsOnlyItsFourFunctions) {
  FILE* pipe = popen(("nm -D --defined-only '" + kLibrary + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char name[256];
    if (std::sscanf(line, "%*s %*s %255s", name) == 1) names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, (std::set<std::string>{"_CloseBuffer", "_CreateBuffer", "_GetBuffer",
                                          "_GetDLLData"}));
}

}  // namespace
