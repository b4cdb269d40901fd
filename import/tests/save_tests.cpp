// Imports and the viewer's answers to them against a temporary database: new records,
// duplicate answers, batches, "SaveList.lst".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "import/tests/ImportTestSupport.h"
#include "platform/TextCodec.h"

using namespace link_test;

namespace {

// The reason of a value the database cannot read, before the field's title.
const char kNotRead[] =
    "Значение не подходит своему столбцу в базе данных: это не дата, время или число, "
    "которое он хранит";

TEST(ImportSave, NewRecordsGetTheNextNumberTheirFieldsAndTheirBytes) {
  ImportWorld w;
  const std::string a = RecordFile(259, Fields(5, "Константинопольский"), "one");
  const std::string b = RecordFile(259, Fields(6, "O'Brien \"x\""), "two");
  ASSERT_TRUE(w.Import("a.rec", a));
  ASSERT_TRUE(w.Import("b.rec", b));
  EXPECT_EQ(w.t.Rows("SELECT NUMBER, RECORD, NAMEOPERA, OBJECT, TYPEDEVICE, OPERNOTE, DATA, "
                     "EDIT FROM PROT ORDER BY NUMBER"),
            (Rows{{"1", "5", "Константин", "Труба 1", "НР58", "", a, ""},
                  {"2", "6", "O'Brien \"x", "Труба 1", "НР58", "", b, ""}}));
  EXPECT_TRUE(w.recorder.question.asked.empty());
  EXPECT_EQ(w.recorder.status[0].back(), "Пишем новую запись");
  EXPECT_EQ(w.recorder.status[1].back(), "Len = " + std::to_string(b.size()));
  EXPECT_GE(w.recorder.reloads, 2);

  // A field changed in "Tables.cfg" counts from the next record on.
  CfgLines config = TablesConfig();
  for (auto& line : config)
    if (line == Line("TypeField", std::to_string(2 | 10 << 4))) line = Line("TypeField", std::to_string(2 | 3 << 4));
  CfgWriteLines(w.folder.File("Tables.cfg"), config);
  ASSERT_TRUE(w.Import("d.rec", RecordFile(259, Fields(8, "Петров"), "four")));
  EXPECT_EQ(w.t.Scalar("SELECT NAMEOPERA FROM PROT WHERE NUMBER = 3"), "Пет");

  // A record type of no kind stores nothing.
  ASSERT_TRUE(w.Import("c.rec", RecordFile(4355, Fields(7), "three")));
  EXPECT_EQ(w.Prot().size(), 3u);
  EXPECT_EQ(w.t.Scalar("SELECT COUNT(*) FROM REPS"), "0");
  EXPECT_TRUE(w.recorder.Traced("Нет вида записей для кода типа записи 4355"));
  EXPECT_EQ(w.recorder.status[0].back(), kSaveFailed);
}

TEST(ImportSave, DuplicateAnswers) {
  const std::string first = RecordFile(259, Fields(5), "one");
  const std::string second = RecordFile(259, Fields(5), "two");
  struct Case {
    int answer;
    Rows rows;
  } cases[] = {
      {records::daYes, {{"1", second}}},
      {records::daNo, {{"1", first}, {"2", second}}},
      {records::daCancel, {{"1", first}}},
  };
  for (const auto& c : cases) {
    ImportWorld w;
    ASSERT_TRUE(w.Import("first.rec", first));
    w.recorder.question.answers = {c.answer};
    ASSERT_TRUE(w.Import("second.rec", second));
    EXPECT_EQ(w.Prot(), c.rows) << c.answer;
    ASSERT_EQ(w.recorder.question.asked.size(), 1u) << c.answer;
    const auto& asked = w.recorder.question.asked[0];
    EXPECT_EQ(asked.title, "Внимание");
    EXPECT_FALSE(asked.showToAll);
    EXPECT_EQ(asked.text,
              "Такая запись уже существует !!!\n\nПротоколы  1\n\n"
              "   Запись = 5\n   Оператор = Иванов\n   Прибор = НР58\n   Примечание = \n"
              "\n\n\nЧтобы заменить существующую запись на новую нажмите - ДА."
              "\nЧтобы создать новую запись нажмите - НЕТ."
              "\nДля отказа от записи данных нажмите - ОТМЕНА.");
    // The answer ends with the import.
    EXPECT_FALSE(w.answers.ReplaceDuplicate || w.answers.ImportCancelled);
  }
}

TEST(ImportSave, BatchOfThreeAnsweredForAll) {
  struct Case {
    int answer;
    std::size_t rows;
    const char* data;       // DATA of the first three rows afterwards
    std::size_t notHandled;  // paths left in the list
  } cases[] = {
      {records::daYesToAll, 3, "new", 0},
      {records::daNoToAll, 6, "old", 0},
      {records::daCancel, 3, "old", 2},     // the file asked about is given up
      {records::daUndecided, 3, "old", 3},  // the question closed: nothing decided
  };
  for (const auto& c : cases) {
    ImportWorld w;
    std::vector<std::string> batch;
    for (int r = 1; r <= 3; ++r) {
      ASSERT_TRUE(w.Import("old" + std::to_string(r), RecordFile(259, Fields(r), "old")));
      batch.push_back(w.File("new" + std::to_string(r), RecordFile(259, Fields(r), "new")));
    }
    w.recorder.question.answers = {c.answer};
    // A viewer window saves a note while the batch waits after its first file: the
    // batch's answer does not decide it, and it does not change the batch's answer.
    TRecordHeader header;
    header.RecordType = 259;
    SetRecordNumber(header, 1);
    w.whileBatchWaits = [&](int done) {
      if (done == 1) w.Answer(vaRewriteFields, header, Line("OPERNOTE", "во время"), "edit");
    };
    w.session.ImportFileList(batch);
    EXPECT_EQ(w.t.Scalar("SELECT OPERNOTE FROM PROT WHERE NUMBER = 1"), "во время") << c.answer;
    EXPECT_EQ(batch.size(), c.notHandled) << c.answer;
    ASSERT_EQ(w.recorder.question.asked.size(), 1u) << c.answer;
    EXPECT_TRUE(w.recorder.question.asked[0].showToAll);
    const Rows rows = w.Prot();
    ASSERT_EQ(rows.size(), c.rows) << c.answer;
    for (int r = 0; r < 3; ++r) EXPECT_EQ(rows[r][1].substr(rows[r][1].size() - 3), c.data);
    EXPECT_EQ(w.recorder.commits, 2);  // the note's and the batch's
    EXPECT_FALSE(w.answers.DuplicateAnswerForAll || w.answers.ImportCancelled ||
                 w.answers.ReplaceDuplicate || w.answers.ImportFilesLeft != 0);

    // A viewer window's save after the batch is asked about again; its own Cancel does
    // not outlive it.
    w.Answer(vaSaveUnderNumber, header, "viewer data", "viewer edit");
    EXPECT_EQ(w.recorder.question.asked.size(), 2u);
    EXPECT_FALSE(w.answers.ImportCancelled);
  }
}

TEST(ImportSave, SaveListRuns) {
  auto path = [](ImportWorld& w, int n) {
    return w.File("r" + std::to_string(n), RecordFile(259, Fields(n), "list"));
  };
  {  // A missing file in the middle; the list rewritten after every file. The missing file
     // stays listed until the run's summary has told it.
    ImportWorld w;
    const std::vector<std::string> list = {path(w, 1), w.folder.File("missing"), path(w, 3)};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    std::vector<std::vector<std::string>> seen;
    w.viewer.duringImport = [&](const std::string&) { seen.push_back(w.SaveList()); };
    w.session.SaveListInterval = std::chrono::milliseconds(0);
    w.session.ImportSaveList();
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{list, {list[1], list[2]}}));
    EXPECT_EQ(w.Prot().size(), 2u);
    EXPECT_TRUE(w.SaveList().empty());
    EXPECT_EQ(ReadFileText(w.folder.File("SaveList.lst")), "");
  }
  {  // Cancel pressed while the first file is imported.
    ImportWorld w;
    const std::vector<std::string> list = {path(w, 1), path(w, 2), path(w, 3)};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    w.cancelAfter = 1;
    w.session.ImportSaveList();
    EXPECT_EQ(w.Prot().size(), 1u);
    EXPECT_EQ(w.SaveList(), (std::vector<std::string>{list[1], list[2]}));
  }
  // The run ends at a duplicate question: the file asked about is not stored. "Отмена" gives
  // it up; a question closed without an answer keeps it, even when another command used the
  // record buffer meanwhile (a record without data written to a file). The files after it
  // stay.
  for (const int answer : {records::daCancel, records::daUndecided}) {
    ImportWorld w;
    ASSERT_TRUE(w.Import("stored", RecordFile(259, Fields(1), "stored")));
    const std::vector<std::string> list = {path(w, 1), path(w, 2), path(w, 3)};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    w.recorder.question.answers = {answer};
    w.recorder.question.whileAsked = [&] { w.importState.RecordBufferSize = 0; };
    w.session.ImportSaveList();
    EXPECT_EQ(w.Prot().size(), 1u) << answer;
    const std::vector<std::string> left =
        answer == records::daCancel ? std::vector<std::string>{list[1], list[2]} : list;
    EXPECT_EQ(w.SaveList(), left) << answer;
  }
  {  // Lists written during the run: kept after the paths not handled, not imported.
    ImportWorld w;
    const std::vector<std::string> list = {path(w, 1), path(w, 2)};
    const std::string other = path(w, 8), third = path(w, 9);
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    int imports = 0;
    w.viewer.duringImport = [&](const std::string&) {
      if (++imports == 1) {
        CfgWriteLines(w.folder.File("SaveList.lst"), {other});  // a new list
      } else {
        auto now = w.SaveList();  // a line added to the current one
        now.push_back(third);
        CfgWriteLines(w.folder.File("SaveList.lst"), now);
      }
    };
    w.session.ImportSaveList();
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(w.SaveList(), (std::vector<std::string>{other, third}));
  }
}

TEST(ImportSave, ReplacingADuplicateDeletedMeanwhileStoresTheRecordAsNew) {
  ImportWorld w;
  ASSERT_TRUE(w.Import("a.rec", RecordFile(259, Fields(5), "one")));
  const std::string second = RecordFile(259, Fields(5), "two");
  w.recorder.question.answers = {records::daYes};
  // The question does not block the grid: the stored record is deleted while it is open.
  w.recorder.question.whileAsked = [&] { w.t.Exec("DELETE FROM PROT WHERE NUMBER = 1"); };
  ASSERT_TRUE(w.Import("b.rec", second));
  EXPECT_EQ(w.Prot(), (Rows{{"1", second}}));
  EXPECT_TRUE(w.recorder.TraceHas("Заменяемая запись удалена, запись сохраняется как новая"));
  EXPECT_TRUE(w.messages.texts.empty());
}

// What a batch tells of the files it could not store, and which of them stay listed.
TEST(ImportSave, FilesNotStoredAreReportedOnceAndCurableOnesStayInTheList) {
  ImportWorld w;
  const std::string good = w.File("good", RecordFile(259, Fields(1), "good"));
  const std::string empty = w.File("empty", "");
  const std::string foreign = w.File("foreign", RecordFile(259, Fields(2), "foreign"));
  const std::string unread = w.File("unread", RecordFile(259, Fields(5), "unread"));
  const std::string hollow = w.File("hollow", RecordFile(259, Fields(6), "hollow"));
  const std::string noKind = w.File("nokind", RecordFile(4355, Fields(3), "kind"));
  const std::string refused = w.File("refused", RecordFile(259, {Line("RECORD", "x")}, "bad"));
  // Too short to hold a record type: reported once, then dropped from the list.
  const std::string cut = w.File("cut", RecordFile(259, Fields(4)).substr(0, 20));
  const std::string missing = w.folder.File("missing");
  w.viewer.textInstead = [](const std::string& record) {
    if (record.find("foreign") != std::string::npos) return "dll init error";
    if (record.find("unread") != std::string::npos) return "record reading error";
    if (record.find("hollow") != std::string::npos) return "Trelvo get empty data buffer!";
    return "";
  };
  CfgWriteLines(w.folder.File("SaveList.lst"),
                {good, empty, foreign, unread, hollow, noKind, cut, missing, refused});
  w.session.ImportSaveList();
  EXPECT_EQ(w.Prot().size(), 1u);
  // A record kind missing from "Tables.cfg" can be added before the next start.
  EXPECT_EQ(w.SaveList(), (std::vector<std::string>{noKind}));
  // The record whose number is no number is refused before its duplicate probe, by its
  // field's title, in the run's message alone.
  ASSERT_EQ(w.messages.texts.size(), 1u);
  const std::string expected =
      "Не все файлы сохранены в базе данных:\n\n" + empty + " - файл пуст\n" + foreign +
      " - нет модуля чтения для прибора записи\n" + unread +
      " - модуль чтения не смог прочитать запись\n" + hollow + " - запись пуста\n" + noKind +
      " - Нет вида записей для кода типа записи 4355 (остается в списке до следующего "
      "запуска)\n" +
      cut + " - Нет вида записей для кода типа записи 0\n" + missing + " - не найден\n" + refused +
      " - " + kSaveFailed + " " + kNotRead + " - Запись";
  EXPECT_EQ(w.messages.texts[0], expected);
  EXPECT_TRUE(w.recorder.Traced(missing + " - не найден"));

}

// Causes that a later start can cure: every file stays in the list, named with the cause.
TEST(ImportSave, FilesThatALaterStartCanStoreStayInTheList) {
  const struct {
    const char* what;
    std::function<void(ImportWorld&)> spoil;
    const char* reason;
  } cases[] = {
      {"Tables.cfg missing",
       [](ImportWorld& w) { std::filesystem::remove(w.folder.File("Tables.cfg")); },
       "Нет полей таблицы в файле Tables.cfg - PROT"},
      {"Tables.cfg damaged",
       [](ImportWorld& w) {
         WriteFileText(w.folder.File("Tables.cfg"), std::string("[Tables]\0\x98\x01garbage", 18));
       },
       "Нет полей таблицы в файле Tables.cfg - PROT"},
      {"database closed", [](ImportWorld& w) { w.t.db.Close(); }, "База данных не открыта"},
  };
  for (const auto& c : cases) {
    ImportWorld w;
    const std::vector<std::string> list = {w.File("a", RecordFile(259, Fields(1), "a")),
                                           w.File("b", RecordFile(259, Fields(2), "b"))};
    CfgWriteLines(w.folder.File("SaveList.lst"), list);
    c.spoil(w);
    w.session.ImportSaveList();
    EXPECT_EQ(w.SaveList(), list) << c.what;
    ASSERT_EQ(w.session.LastProblems().size(), 2u) << c.what;
    for (const auto& p : w.session.LastProblems()) {
      EXPECT_TRUE(p.kept) << c.what;
      EXPECT_EQ(p.reason, c.reason) << c.what;
    }
    EXPECT_EQ(w.messages.texts.size(), 1u) << c.what;
    if (w.t.db.IsOpen()) {
      EXPECT_TRUE(w.Prot().empty()) << c.what;
    }
  }
}

TEST(ImportSave, SaveListLeftByACrashIsCompletedWithoutDoublingOrAsking) {
  ImportWorld w;
  const std::string first = w.File("first", RecordFile(259, Fields(1), "one"));
  const std::string second = w.File("second", RecordFile(259, Fields(2), "two"));
  // The first record was stored, then the program died before the list was rewritten.
  ASSERT_TRUE(w.session.ImportRecordFile(first, true));
  CfgWriteLines(w.folder.File("SaveList.lst"), {first, second});
  w.session.ImportSaveList();
  EXPECT_TRUE(w.recorder.question.asked.empty());
  EXPECT_EQ(w.Prot().size(), 2u);
  EXPECT_TRUE(w.SaveList().empty());
  EXPECT_TRUE(w.messages.texts.empty());
  // Another record with the same fields is still a duplicate to ask about.
  const std::string other = w.File("other", RecordFile(259, Fields(1), "changed"));
  CfgWriteLines(w.folder.File("SaveList.lst"), {other});
  w.recorder.question.answers = {records::daNo};
  w.session.ImportSaveList();
  EXPECT_EQ(w.recorder.question.asked.size(), 1u);
  EXPECT_EQ(w.Prot().size(), 3u);
}

// A list that cannot be rewritten is told once, with the reason after the text; one that
// is no list (it holds a zero byte), or that cannot be read (here: larger than any list the
// program reads, as a list closed to the user is unreadable), is neither imported nor
// written over, and the operator reads that, not that it was not written.
TEST(ImportSave, SaveListThatCannotBeRewrittenIsToldOnceWithItsReason) {
  enum Setup { kFolderInItsPlace, kLinkIntoAMissingFolder, kZeroByte, kUnreadable };
  const struct {
    const char* label;
    Setup setup;
    std::size_t stored;
    std::string told;  // the start of the message; the reason follows where named
    std::string reason;
  } cases[] = {
      {"a folder in its place", kFolderInItsPlace, 2, "Файл не записан - ", ""},
      {"a link into a missing folder", kLinkIntoAMissingFolder, 2, "Файл не записан - ",
       "No such file or directory"},
      {"a zero byte in it", kZeroByte, 0,
       "В файле нулевой байт: это не список файлов, он не загружен и оставлен как есть - ", ""},
      {"unreadable", kUnreadable, 0,
       "Список файлов не удалось прочитать, он оставлен как есть - ",
       "файл больше наибольшего размера, который читает программа"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ImportWorld w;
    const std::string list = w.folder.File("SaveList.lst");
    const std::string a = w.File("a", RecordFile(259, Fields(1), "a"));
    const std::string b = w.File("b", RecordFile(259, Fields(2), "b"));
    const std::string zeroList = a + "\r\n" + std::string(1, '\0') + b + "\r\n";
    if (c.setup == kZeroByte)
      ASSERT_TRUE(platform::WriteFileAtomic(list, zeroList));
    else
      CfgWriteLines(list, {a, b});
    // A sparse file: it takes no room.
    if (c.setup == kUnreadable)
      std::filesystem::resize_file(list, platform::kWholeFileLimit + 1);
    bool swapped = false;
    w.viewer.duringImport = [&](const std::string&) {
      if (swapped || c.setup == kZeroByte || c.setup == kUnreadable) return;
      swapped = true;
      std::filesystem::remove(list);
      // Neither can be replaced by a file, whoever runs the test.
      if (c.setup == kFolderInItsPlace)
        std::filesystem::create_directories(list + "/keep");
      else
        std::filesystem::create_symlink(w.folder.File("gone/SaveList.lst"), list);
    };
    w.session.ImportSaveList();
    EXPECT_EQ(w.Prot().size(), c.stored);
    ASSERT_EQ(w.messages.texts.size(), 1u);
    const std::string& told = w.messages.texts[0];
    EXPECT_EQ(told.rfind(c.told + list, 0), 0u) << told;
    if (c.setup == kZeroByte) {
      EXPECT_EQ(told, c.told + list);
      EXPECT_EQ(ReadFileText(list), zeroList);
    } else if (c.setup == kUnreadable) {
      EXPECT_NE(told.find(c.told + list + "\n"), std::string::npos) << told;
      EXPECT_NE(told.find(c.reason), std::string::npos) << told;
      EXPECT_EQ(std::filesystem::file_size(list), platform::kWholeFileLimit + 1);
    } else {
      // The system's reason on a line of its own after the text.
      EXPECT_GT(told.size(), (c.told + list + "\n").size()) << told;
      EXPECT_EQ(told.find(c.told + list + "\n"), 0u) << told;
      EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    }
  }
}

// A listed path is its bytes: a name that is not UTF-8 (a Windows-1251 name) is found
// and imported like any other, beside UTF-8 names, and a file left in the list stays
// there byte for byte.
TEST(ImportSave, ListedNamesAreTheirBytes) {
  ImportWorld w;
  const std::vector<std::string> list = {
      w.File("Отчет-1", RecordFile(259, Fields(1), "utf8")),
      w.File(platform::Utf8ToCp1251("Отчет-2"), RecordFile(259, Fields(2), "cp1251")),
      w.File(platform::Utf8ToCp1251("Отчет-3"), RecordFile(259, Fields(3), "left"))};
  ASSERT_FALSE(platform::IsValidUtf8(list[1]));
  const std::string listFile = w.folder.File("SaveList.lst");
  ASSERT_TRUE(platform::WriteFileAtomic(listFile, list[0] + "\r\n" + list[1] + "\r\n" + list[2] + "\r\n"));
  w.cancelAfter = 2;  // the third stays for a later run
  w.session.ImportSaveList();
  EXPECT_EQ(w.Prot().size(), 2u);
  EXPECT_TRUE(w.session.LastProblems().empty()) << w.session.LastProblems().front().path;
  EXPECT_EQ(ReadFileText(listFile), list[2] + "\r\n");
}

// A line of megabytes (a damaged list) is named in the message cut to its start and its
// end, never inside a character.
TEST(ImportSave, AHugeListedLineIsNamedCut) {
  ImportWorld w;
  std::string huge = "/";
  for (int i = 0; i < 1000000; ++i) huge += "Ж";
  huge += "/конец";
  const std::string good = w.File("good", RecordFile(259, Fields(1), "good"));
  CfgWriteLines(w.folder.File("SaveList.lst"), {huge, good});
  w.session.ImportSaveList();
  EXPECT_EQ(w.Prot().size(), 1u);
  ASSERT_EQ(w.messages.texts.size(), 1u);
  const std::string& text = w.messages.texts[0];
  EXPECT_LT(text.size(), 2000u);
  EXPECT_TRUE(platform::IsValidUtf8(text));
  EXPECT_NE(text.find("/ЖЖЖ"), std::string::npos) << text;
  EXPECT_NE(text.find("ЖЖ/конец - не найден"), std::string::npos) << text;
}

TEST(ImportSave, AValueTheDatabaseCannotReadStoresNothing) {
  ImportWorld w;
  ASSERT_TRUE(w.Import("a.rec", RecordFile(259, Fields(5), "one")));
  // "abc" is no number for the integer column: refused before the duplicate probe.
  std::vector<std::string> fields = Fields(5);
  fields[0] = Line("RECORD", "abc");
  w.recorder.status[0].clear();
  ASSERT_TRUE(w.Import("b.rec", RecordFile(259, fields, "two")));
  EXPECT_EQ(w.Prot().size(), 1u);
  EXPECT_TRUE(w.recorder.question.asked.empty());
  // Reported, and no probe or insert was tried.
  EXPECT_EQ(w.recorder.status[0], (std::vector<std::string>{
                                      "Открытие файла - " + w.folder.File("b.rec") + " (118 байт)",
                                      kSaveFailed}));
}

}  // namespace
