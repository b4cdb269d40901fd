// DecoderHost over a test plug-in that exports only part of the contract, copied into a
// folder of the test so that the notes of its calls land there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders/common/DecoderHost.h"
#include "platform/FileIO.h"
#include "testsupport/TempDir.h"

namespace {

class PluginFolder {
 public:
  PluginFolder() { std::filesystem::copy_file(KL_HOST_TEST_PLUGIN, Plugin()); }
  std::string Plugin() const { return dir_.File("Plugin.so"); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // The calls the plug-in noted since the last look.
  std::string Calls() {
    std::string calls;
    platform::ReadFileBytes(dir_.File("calls.txt"), calls);
    std::filesystem::remove(dir_.File("calls.txt"));
    return calls;
  }
  bool StillLoaded() const {
    void* handle = dlopen(Plugin().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

 private:
  TempDir dir_;
};

int Init(DecoderHost& host, const std::string& record) {
  return host.InitRecord(reinterpret_cast<const std::uint8_t*>(record.data()),
                         static_cast<int>(record.size()), 20997, 6, 0);
}

}  // namespace

TEST(DecoderHost, FailedLoadsLeaveTheHostAsItWas) {
  PluginFolder folder;
  platform::WriteFileAtomic(folder.File("Broken.so"), "not a library");
  DecoderHost host;
  EXPECT_EQ(host.Load(folder.File("Missing.so")), ENOENT);
  EXPECT_EQ(host.LastResult(), ENOENT);
  EXPECT_FALSE(host.Loaded());
  EXPECT_NE(host.LoadError(), "");
  EXPECT_EQ(host.Load(folder.File("Broken.so")), ELIBBAD);
  EXPECT_FALSE(host.Loaded());

  ASSERT_EQ(host.Load(folder.Plugin()), 0);
  EXPECT_TRUE(host.Loaded());
  EXPECT_EQ(host.LastResult(), 0);
  EXPECT_EQ(host.LoadError(), "");
  // A failed load keeps the plug-in loaded before, and its calls still reach it.
  EXPECT_EQ(host.Load(folder.File("Missing.so")), ENOENT);
  EXPECT_TRUE(host.Loaded());
  EXPECT_EQ(Init(host, "5"), 5);
  EXPECT_EQ(folder.Calls(), "DllInitRecord\n");
}

TEST(DecoderHost, CallsWithoutAPlugInOrAnExportAnswerMinusOne) {
  PluginFolder folder;
  DecoderHost host;
  void* buffer = nullptr;
  int length = 0;
  std::vector<std::uint8_t> picture(3, 1);
  EXPECT_EQ(Init(host, "0"), -1);
  EXPECT_EQ(host.DoWork(), -1);
  EXPECT_EQ(host.GetRecordHeaderFieldsSize(), -1);
  EXPECT_EQ(host.GetDefectImage(771, picture, &length), 0);
  EXPECT_TRUE(picture.empty());

  ASSERT_EQ(host.Load(folder.Plugin()), 0);
  // DllInitRecord's result is the last result.
  EXPECT_EQ(Init(host, "-3"), -3);
  EXPECT_EQ(host.LastResult(), -3);
  EXPECT_EQ(Init(host, "0"), 0);
  EXPECT_EQ(host.LastResult(), 0);
  EXPECT_EQ(host.DoWork(), 0);
  // Names the plug-in does not export.
  EXPECT_EQ(host.SetYRT(1), -1);
  EXPECT_EQ(host.GetParametersSize(), -1);
  EXPECT_EQ(host.GetParameters(&buffer, &length), -1);
  EXPECT_EQ(host.GetRecordHeaderFieldsSize(), -1);
  EXPECT_EQ(host.GetRecordHeaderFields(&buffer, &length), -1);
  EXPECT_EQ(host.GetSerializedRecord(&buffer, &length), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(folder.Calls(), "DllInitRecord\nDllInitRecord\nDllDoWork\n");
}

TEST(DecoderHost, DefectImageBufferHoldsWhatThePlugInWrote) {
  PluginFolder folder;
  DecoderHost host;
  ASSERT_EQ(host.Load(folder.Plugin()), 0);
  struct Case {
    const char* record;  // "<init> <size> <written>"
    std::size_t bufferSize;
    int length;   // a count outside the buffer gives 0
    int filled;   // bytes the plug-in wrote
    bool called;  // DllGetDefectImage was called
  } cases[] = {
      {"0 8 8", 8, 8, 8, true},  {"0 8 4", 8, 4, 4, true},  {"0 8 9", 8, 0, 8, true},
      {"0 8 -2", 8, 0, 0, true}, {"0 0 0", 0, 0, 0, false}, {"0 -1 4", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    ASSERT_EQ(Init(host, c.record), 0);
    folder.Calls();
    std::vector<std::uint8_t> picture(2, 7);
    int length = 99;
    EXPECT_EQ(host.GetDefectImage(771, picture, &length), 0);
    EXPECT_EQ(length, c.length);
    ASSERT_EQ(picture.size(), c.bufferSize);
    // A new buffer: the written bytes as the plug-in left them, the rest zero.
    for (std::size_t i = 0; i < picture.size(); ++i)
      EXPECT_EQ(picture[i], static_cast<int>(i) < c.filled ? 0xAB : 0) << i;
    EXPECT_EQ(folder.Calls(), c.called ? "DllGetDefectImageSize\nDllGetDefectImage\n"
                                       : "DllGetDefectImageSize\n");
  }
}

TEST(DecoderHost, FreeAndDestructionUnloadThePlugIn) {
  PluginFolder folder;
  {
    DecoderHost host;
    ASSERT_EQ(host.Load(folder.Plugin()), 0);
    EXPECT_EQ(Init(host, "-1"), -1);
    EXPECT_EQ(host.Free(), 0);
    EXPECT_EQ(host.LastResult(), 0);
    EXPECT_FALSE(host.Loaded());
    EXPECT_FALSE(folder.StillLoaded());
    EXPECT_EQ(host.DoWork(), -1);
    EXPECT_EQ(folder.Calls(), "DllInitRecord\nDllFree\n");
    // A new record starts with a new load.
    ASSERT_EQ(host.Load(folder.Plugin()), 0);
    EXPECT_EQ(Init(host, "0"), 0);
  }
  // The host went away with the plug-in loaded: freed and unloaded all the same.
  EXPECT_EQ(folder.Calls(), "DllInitRecord\nDllFree\n");
  EXPECT_FALSE(folder.StillLoaded());
}
