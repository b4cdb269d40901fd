// Commands to the viewer library and the answers and texts it sends back, without a
// database: nothing here reaches a saver that stores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "config/Language.h"
#include "platform/FileIO.h"
#include "records/Database.h"
#include "testsupport/HostileFiles.h"
#include "testsupport/LinkTestSupport.h"

using namespace link_test;
using platform::ByteWriter;

namespace {

class LinkProtocolTest : public ::testing::Test {
 protected:
  LinkProtocolTest() { SetLanguageDictionary({}); }

  records::ViewerCommands& Link() {
    if (!link_)
      link_ = std::make_unique<LinkParts>(answers, db, catalog, viewer.Entry(), recorder.Hooks());
    return link_->commands;
  }
  std::string Dump(const char* name) { return ReadFileText(folder.File(name)); }

  ProgramFolderScope folder;
  records::DuplicateAnswers answers;
  Recorder recorder;
  FakeViewer viewer;
  records::DatabaseConnection db;  // never opened
  MemoryCatalog catalog;
  MessageLog messages;
  std::unique_ptr<LinkParts> link_;
};

TEST_F(LinkProtocolTest, BareCommand) {
  Link().SendBareCommand(vcCheckUpdates);
  ASSERT_EQ(viewer.commands.size(), 1u);
  EXPECT_EQ(viewer.commands[0], std::string("\x08\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(Dump("KL_Cmd_Buffer.tst"), viewer.commands[0]);
  EXPECT_EQ(recorder.trace,
            (std::vector<std::string>{"Подготовленая команда сохранена в файле",
                                      folder.File("KL_Cmd_Buffer.tst"), "<-- SendCommandDLL --> 8",
                                      "<-- SendCommandDLL --> END"}));
}

TEST_F(LinkProtocolTest, TextsAreShownAndTracedWhateverTheirLength) {
  const std::string texts[] = {std::string(49, 'a'), std::string(50, 'b'),
                               "Completation error: Cannot find dll Morvask.so " + std::string(40, 'x'),
                               "Длинный текст библиотеки просмотра записей, больше пятидесяти знаков"};
  Link();
  for (const auto& text : texts) records::ViewerCallback(text.c_str(), 0);
  const std::vector<std::string> all(std::begin(texts), std::end(texts));
  EXPECT_EQ(messages.texts, all);
  EXPECT_EQ(recorder.status[0], all);
  EXPECT_EQ(recorder.trace, all);
  EXPECT_FALSE(std::filesystem::exists(folder.File("Answer_DLL.tst")));
  records::ViewerCallback(nullptr, 10);  // nothing at all
  EXPECT_EQ(recorder.trace.size(), 4u);
}

TEST_F(LinkProtocolTest, AnswersByCodeAndLength) {
  Link();
  const std::string begin = "<-- ReadCommand --> ", end = "<-- ReadCommand --> END ";
  struct Case {
    const char* what;
    std::string answer;
    std::vector<std::string> trace;  // between the first and the last line
    std::vector<std::string> messages;
    int closes;
  };
  TRecordHeader fits;
  fits.Block1Length = 10;
  fits.Block2Length = 20;
  TRecordHeader negative = fits;
  negative.Block1Length = -1;
  TRecordHeader huge = fits;
  huge.Block1Length = 0x7FFFFFF0;
  const std::string errorLine = begin + "ERROR -> Ошибка размерности Const=";
  const Case cases[] = {
      {"save record, bare", BuildCommandBuffer(vaSaveRecord, nullptr), {}, {}, 0},
      {"close main window", BuildCommandBuffer(vaCloseMain, nullptr), {}, {}, 1},
      {"close with a header", Answer(vaCloseMain, TRecordHeader{}, "x", ""), {}, {}, 0},
      {"check updates", BuildCommandBuffer(vaCheckUpdates, nullptr), {}, {"Проверить обновления"}, 0},
      {"advertising", BuildCommandBuffer(vaAdvertising, nullptr), {}, {"Запрос рекламы"}, 0},
      {"accept updates", Answer(vaAcceptUpdates, TRecordHeader{}, "x", ""), {}, {"Принять обновления"}, 0},
      {"error", BuildCommandBuffer(vaError, nullptr), {"Принята команда - ERROR - Ошибка или Запись не распознана"}, {}, 0},
      {"unknown code", BuildCommandBuffer(99, nullptr), {}, {}, 0},
      {"negative block length",
       ByteWriter().U8(vaSaveRecord).Zeros(3).U32(62).Bytes(PackRecordHeader(negative)).Zeros(30).Take(),
       {errorLine + "-1  Edit=20"}, {}, 0},
      // 25 bytes after the header: block 2 would run past the end, so nothing is saved.
      {"block past the end",
       ByteWriter().U8(vaSaveUnderNumber).Zeros(3).U32(57).Bytes(PackRecordHeader(fits)).Zeros(25).Take(),
       {errorLine + "10  Edit=20"}, {}, 0},
      {"length beyond 32 bits",
       ByteWriter().U8(vaRewriteFields).Zeros(3).U32(72).Bytes(PackRecordHeader(huge)).Zeros(40).Take(),
       {errorLine + "2147483632  Edit=20"}, {}, 0},
  };
  for (const auto& c : cases) {
    recorder.trace.clear();
    messages.texts.clear();
    recorder.closes = 0;
    records::ViewerCallback(c.answer.data(), static_cast<int>(c.answer.size()));
    std::vector<std::string> expected = {begin + std::to_string(c.answer.size())};
    expected.insert(expected.end(), c.trace.begin(), c.trace.end());
    expected.push_back(end);
    EXPECT_EQ(recorder.trace, expected) << c.what;
    EXPECT_EQ(messages.texts, c.messages) << c.what;
    EXPECT_EQ(recorder.closes, c.closes) << c.what;
    EXPECT_EQ(Dump("Answer_DLL.tst"), c.answer) << c.what;
  }
}

// An answer that names block 1 of the command it answers is read there while that command
// runs; one that names a block of another length, or comes when no command runs, is
// refused like a cut answer.
TEST_F(LinkProtocolTest, AnAnswerReadsTheRecordOfTheCommandItAnswers) {
  viewer.answerInCommand = true;
  const std::string record = RecordFile(1, {Line("RECORD", "5")});
  const std::string saving = "Сохранение записи в базе данных";
  const std::string refused = "<-- ReadCommand --> ERROR -> Ошибка размерности Const=";
  Link().SendRecordToViewer(vcImport, record.data(), static_cast<std::int32_t>(record.size()));
  EXPECT_TRUE(recorder.Traced(saving));
  EXPECT_FALSE(recorder.TraceHas(refused));

  recorder.trace.clear();
  viewer.namedLength = record.size() - 1;
  Link().SendRecordToViewer(vcImport, record.data(), static_cast<std::int32_t>(record.size()));
  EXPECT_TRUE(recorder.Traced(refused + std::to_string(record.size() - 1) + "  Edit=" +
                              std::to_string(record.size() - 22)));
  EXPECT_FALSE(recorder.Traced(saving));

  recorder.trace.clear();
  TRecordHeader header;
  const std::string late = BuildAnswerOfCommandBlock1(vaSaveRecord, header, record.size(), "", 0);
  records::ViewerCallback(late.data(), static_cast<int>(late.size()));
  EXPECT_TRUE(recorder.Traced(refused + std::to_string(record.size()) + "  Edit=0"));
  EXPECT_FALSE(recorder.Traced(saving));
}

TEST_F(LinkProtocolTest, ExceptionsStayOnTheirSide) {
  // From the library: the sender traces and goes on.
  LinkParts link(answers, db, catalog,
                 [](const void*, int, ViewerAnswerFunction) -> void* {
                   throw std::runtime_error("library failure");
                 },
                 recorder.Hooks());
  link.commands.SendBareCommand(vcOpenHelper);
  const std::vector<std::string> tail(recorder.trace.end() - 3, recorder.trace.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"<-- SendCommandDLL --> 8", "Передача данных не удалась",
                                            "<-- SendCommandDLL --> END"}));

  // Inside the callback: the library never sees it.
  recorder.trace.clear();
  bool returned = false;
  records::ViewerLinkHooks hooks = recorder.Hooks();
  hooks.CloseMainWindow = [] { throw std::runtime_error("window failure"); };
  LinkParts link2(answers, db, catalog,
                  [&](const void*, int, ViewerAnswerFunction callback) -> void* {
                    const std::string close = BuildCommandBuffer(vaCloseMain, nullptr);
                    callback(close.data(), 8);
                    returned = true;
                    return nullptr;
                  },
                  hooks);
  link2.commands.SendBareCommand(vcCloseHelper);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(recorder.Traced("<-- ReadCommand --> ERROR -> window failure"));
  EXPECT_EQ(recorder.trace.back(), "<-- SendCommandDLL --> END");
}

TEST_F(LinkProtocolTest, CommandFileIsSentAgain) {
  Link().SendBareCommand(vcAdvertising);
  WriteFileText(folder.File("KL_Cmd_Buffer.tst"), "hand-made command");
  Link().ResendCommandFile();
  ASSERT_EQ(viewer.commands.size(), 2u);
  EXPECT_EQ(viewer.commands[1], "hand-made command");
  EXPECT_EQ(Dump("Send_To_DLL.tst"), "hand-made command");
  std::filesystem::remove(folder.File("KL_Cmd_Buffer.tst"));
  Link().ResendCommandFile();
  EXPECT_EQ(viewer.commands.size(), 2u);
}

// What another user who may write the program folder puts in the place of the command
// file is not sent: neither what a link of that user's leads to (a file of the user's own
// here), nor a FIFO, a folder, a device or a huge file; nothing waits on it.
TEST_F(LinkProtocolTest, NoHostileFileInThePlaceOfTheCommandFileIsSent) {
  using hostile::Kind;
  const std::string path = folder.File("KL_Cmd_Buffer.tst");
  TempDir own;
  const std::string victim = own.File("commands");
  ASSERT_TRUE(platform::WriteFileAtomic(victim, "the user's own command"));
  for (const Kind kind : hostile::kKinds) {
    // The program folder is found without links: a folder link has nothing to lead.
    if (kind == Kind::AnotherUsersFolderLink) continue;
    // Only root can make a link that is another user's.
    if (kind == Kind::AnotherUsersLink && ::geteuid() != 0) continue;
    SCOPED_TRACE(hostile::Label(kind));
    std::filesystem::remove_all(path);
    if (kind == Kind::AnotherUsersLink) {
      ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
      ASSERT_EQ(::lchown(path.c_str(), 54501, 54501), 0);
    } else {
      ASSERT_TRUE(hostile::MakeInPlace(kind, path));
    }
    testing::internal::CaptureStderr();
    Link().ResendCommandFile();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(viewer.commands.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.File("Send_To_DLL.tst")));
    EXPECT_EQ(told.rfind(path + ": ", 0), 0u) << told;
  }
}

}  // namespace
