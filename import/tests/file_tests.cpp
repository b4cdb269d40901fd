// Record files sent to the viewer library, without a database: the command of a record
// file, the record buffer, missing and empty files, dump files that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config/Language.h"
#include "import/tests/ImportTestSupport.h"
#include "records/Database.h"
#include "testsupport/AsAnAccount.h"

using namespace link_test;
using platform::ByteWriter;

namespace {

class ImportFileTest : public ::testing::Test {
 protected:
  ImportFileTest() { SetLanguageDictionary({}); }

  imports::ImportSession& Session() {
    if (!link_) {
      link_ = std::make_unique<LinkParts>(state.Answers, db, catalog, viewer.Entry(),
                                          recorder.Hooks());
      session_ = std::make_unique<imports::ImportSession>(link_->commands, db, state,
                                                          recorder.Hooks());
    }
    return *session_;
  }
  std::string Dump(const char* name) { return ReadFileText(folder.File(name)); }

  ProgramFolderScope folder;
  imports::ImportSessionState state;
  Recorder recorder;
  FakeViewer viewer;
  records::DatabaseConnection db;  // never opened
  MemoryCatalog catalog;
  MessageLog messages;
  std::unique_ptr<LinkParts> link_;
  std::unique_ptr<imports::ImportSession> session_;
};

TEST_F(ImportFileTest, RecordFileCommands) {
  std::string record(100, 'r');
  const char head[] = {5, 1, 2, 3, 4, 3, 1};  // device type 5, version 01020304, type 259
  record.replace(15, 7, head, 7);
  WriteFileText(folder.File("rec.bin"), record);
  Session();
  link_->ui.TemplateList = {{"ORIGIN", "Исходная"}, {"STANDART", "Стандартная"}};

  struct Case {
    int selected;
    std::string key;
  } cases[] = {{-1, std::string("ORIGIN\0\0", 8)}, {1, "STANDART"}, {2, std::string("ORIGIN\0\0", 8)}};
  for (const auto& c : cases) {
    viewer.commands.clear();
    recorder.selectedTemplate = c.selected;
    EXPECT_TRUE(Session().SendRecordFile(vcView, folder.File("rec.bin"), true));
    ASSERT_EQ(viewer.commands.size(), 1u);
    const std::string expected = ByteWriter()
                                     .U8(vcView).Zeros(3).U32(132)
                                     .U16(259).U16(0).U32(0x01020304).U32(5).U32(100).U32(0)
                                     .Bytes(c.key).U32(0)
                                     .Bytes(record)
                                     .Take();
    EXPECT_EQ(viewer.commands[0], expected) << c.selected;
  }
  EXPECT_EQ(Dump("KL_Cmd_Buffer.tst").size(), 140u);
  EXPECT_EQ(Dump("KL_Data_Buffer.tst"), viewer.commands[0].substr(8));
  EXPECT_EQ(recorder.status[0].back(), "Открытие файла - " + folder.File("rec.bin") + " (100 байт)");
  EXPECT_EQ(state.RecordBufferSize, 100);

  // A file is read straight into its command: the record buffer is not grown for it, and
  // the size is that of the last file.
  WriteFileText(folder.File("big.bin"), std::string(300, 'b'));
  WriteFileText(folder.File("small.bin"), std::string(30, 's'));
  EXPECT_TRUE(Session().ImportRecordFile(folder.File("big.bin"), true));
  EXPECT_TRUE(state.RecordBuffer.empty());
  EXPECT_EQ(state.RecordBufferSize, 300);
  EXPECT_TRUE(Session().ImportRecordFile(folder.File("small.bin"), true));
  EXPECT_EQ(state.RecordBufferSize, 30);
  // Nothing was stored, and the operator is told why, by the file's name: no database is
  // open here.
  EXPECT_EQ(messages.texts.back(), "Не все файлы сохранены в базе данных:\n\n" +
                                       folder.File("small.bin") + " - База данных не открыта");
  messages.texts.clear();

  // Missing and empty files send nothing; only the missing one is told, when asked.
  viewer.commands.clear();
  WriteFileText(folder.File("empty.bin"), "");
  EXPECT_FALSE(Session().ImportRecordFile(folder.File("none.bin"), false));
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_FALSE(Session().ImportRecordFile(folder.File("none.bin"), true));
  EXPECT_FALSE(Session().ViewRecordFile(folder.File("empty.bin")));
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"Файл " + folder.File("none.bin") + " не найден."}));
  EXPECT_TRUE(viewer.commands.empty());
}


// A large record reaches the viewer whole; its dumps hold only its first megabyte.
TEST_F(ImportFileTest, LargeRecordDumpsOnlyItsHead) {
  constexpr std::size_t kHead = records::ViewerCommands::kMaxDumpBytes;
  std::string record(kHead + 5000, 'r');
  for (std::size_t i = 0; i < record.size(); i += 7) record[i] = static_cast<char>(i / 7);
  WriteFileText(folder.File("big.bin"), record);
  EXPECT_TRUE(Session().SendRecordFile(vcView, folder.File("big.bin"), true));
  ASSERT_EQ(viewer.commands.size(), 1u);
  const std::string& command = viewer.commands[0];
  EXPECT_EQ(command.size(), 40 + record.size());
  EXPECT_TRUE(command.substr(40) == record);
  const std::string commandDump = Dump("KL_Cmd_Buffer.tst"), dataDump = Dump("KL_Data_Buffer.tst");
  EXPECT_TRUE(commandDump == command.substr(0, kHead)) << commandDump.size();
  EXPECT_TRUE(dataDump == command.substr(8, kHead)) << dataDump.size();
}
TEST_F(ImportFileTest, DumpFilesThatCannotBeWrittenAreSkipped) {
  std::filesystem::create_directory(folder.File("KL_Cmd_Buffer.tst"));
  std::filesystem::create_directory(folder.File("KL_Data_Buffer.tst"));
  WriteFileText(folder.File("rec.bin"), std::string(40, 'r'));
  EXPECT_TRUE(Session().ViewRecordFile(folder.File("rec.bin")));
  ASSERT_EQ(viewer.commands.size(), 1u);
  EXPECT_EQ(viewer.commands[0].size(), 80u);
  EXPECT_TRUE(recorder.TraceHas("Файл не записан - " + folder.File("KL_Cmd_Buffer.tst")));
  EXPECT_TRUE(recorder.TraceHas("Файл не записан - " + folder.File("KL_Data_Buffer.tst")));
}

TEST_F(ImportFileTest, FilesLargerThanTheLimitAreRefusedByName) {
  // A gigabyte of zeros, and a valid record padded one byte past the limit (both sparse).
  struct Case {
    const char* name;
    std::string record;
    std::int64_t size;
  } cases[] = {{"zeros.bin", "", std::int64_t{1} << 30},
               {"padded.bin", RecordFile(259, Fields(1)), imports::kLargestRecordFile + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    WriteFileText(path, c.record);
    ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
    // The limit is the reason, not the memory: the message says so.
    const std::string refusal = path + " - Файл больше наибольшего размера записи (" +
                                std::to_string(c.size) + " байт > 268435456 байт)";
    messages.texts.clear();
    EXPECT_FALSE(Session().ImportRecordFile(path, true));
    EXPECT_EQ(messages.texts, std::vector<std::string>{refusal});
    EXPECT_TRUE(recorder.Traced(refusal));
    // A batch passes the file over and names it at its end.
    std::vector<std::string> batch = {path};
    Session().ImportFileList(batch);
    EXPECT_TRUE(batch.empty());
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[1], "Не все файлы сохранены в базе данных:\n\n" + refusal);
  }
  EXPECT_TRUE(viewer.commands.empty());
  EXPECT_LT(state.RecordBuffer.size(), 1u << 20);
}

// "SaveList.lst" of a group the user is not in (a tool of another account wrote it) is
// rewritten after the run as the user's own file, with the installation's mode (the
// folder's group may write the folder: 0660): the files handled leave it. As root the run
// goes under an ordinary account.
TEST_F(ImportFileTest, AListOfAGroupTheUserIsNotInIsRewrittenAsTheUsersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of a group the user is not in needs root to make";
  const std::string list = folder.File("SaveList.lst");
  WriteFileText(list, folder.File("gone-1") + "\r\n" + folder.File("gone-2") + "\r\n");
  ASSERT_EQ(::chown(list.c_str(), kNobody, 0), 0);  // the group root
  ASSERT_EQ(::chmod(list.c_str(), 0664), 0);
  ASSERT_EQ(::chmod(folder.dir.Path().c_str(), 0777), 0);
  Session();
  EXPECT_TRUE(PassesAsAnAccount([&] {
    Session().ImportSaveList();
    std::string left = "unread";
    platform::ReadFileBytes(list, left);
    // The two missing files are named once; the list is no matter of a message.
    return left.empty() && messages.texts.size() == 1;
  }));
  struct stat info {};
  ASSERT_EQ(::stat(list.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
}

// The dump files hold record data: they have the mode of the installation's files of
// records, their writer's alone in a private program folder (also one left readable to all
// by an older version), the group's too in a folder its group may write (a group's
// installation), where the next member's import rewrites them. As root that member is an
// ordinary account of the folder's group; otherwise the test's user.
TEST_F(ImportFileTest, DumpFilesAreTheInstallationsAlone) {
  const char* dumps[] = {"KL_Cmd_Buffer.tst", "KL_Data_Buffer.tst", "Answer_DLL.tst",
                         "Send_To_DLL.tst"};
  WriteFileText(folder.File("rec.bin"), RecordFile(259, Fields(1)));
  for (const bool group : {false, true}) {
    SCOPED_TRACE(group ? "a group's installation" : "a private program folder");
    if (group) {
      ASSERT_EQ(::chown(folder.dir.Path().c_str(), static_cast<uid_t>(-1),
                        ::geteuid() == 0 ? kNobody : ::getegid()),
                0);
      ASSERT_EQ(::chmod(folder.dir.Path().c_str(), 02775), 0);
      for (const char* name : dumps) std::filesystem::remove(folder.File(name));
    }
    WriteFileText(folder.File("KL_Cmd_Buffer.tst"), "old");
    ASSERT_EQ(::chmod(folder.File("KL_Cmd_Buffer.tst").c_str(), 0644), 0);
    EXPECT_TRUE(Session().ImportRecordFile(folder.File("rec.bin"), true));
    link_->commands.ResendCommandFile();
    for (const char* name : dumps) {
      struct stat info {};
      ASSERT_EQ(::stat(folder.File(name).c_str(), &info), 0) << name;
      EXPECT_EQ(info.st_mode & 0777, group ? 0660u : 0600u) << name;
    }
    if (!group) continue;
    for (const char* name : dumps) ASSERT_EQ(::truncate(folder.File(name).c_str(), 0), 0);
    recorder.trace.clear();
    EXPECT_TRUE(PassesAsAnAccount([&] {
      if (!Session().ImportRecordFile(folder.File("rec.bin"), true)) return false;
      link_->commands.ResendCommandFile();
      return !recorder.TraceHas("Файл не записан");
    })) << "another member could not rewrite the dumps";
    for (const char* name : dumps) EXPECT_NE(Dump(name), "") << name << " was not rewritten";
  }
}

}  // namespace
